// roadgen: builds a road prefab from a compact road description.
//
//   roadgen DESCRIPTION.json OUT.json
//
// The description lists each segment's control points with their banking (see RoadBake.h); the
// prefab gets one road piece per segment, the baked road normals and the player.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "game/road/RoadBake.h"

namespace {

// Indented like the rest of the content, with each vector on one line.
void Write(std::ostream& out, const kl::Json& j, int depth) {
    const std::string pad(static_cast<size_t>(depth) * 2, ' ');
    const std::string inner(static_cast<size_t>(depth + 1) * 2, ' ');
    const bool flat =
        j.is_array() && std::all_of(j.begin(), j.end(), [](const kl::Json& e) { return e.is_primitive(); });
    if (j.is_primitive() || j.empty() || flat) {
        out << j.dump(-1, ' ', false);
        return;
    }
    const bool object = j.is_object();
    out << (object ? "{\n" : "[\n");
    size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        out << inner;
        if (object) out << kl::Json(it.key()).dump() << ": ";
        Write(out, *it, depth + 1);
        out << (i + 1 < j.size() ? ",\n" : "\n");
    }
    out << pad << (object ? "}" : "]");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: roadgen DESCRIPTION.json OUT.json\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    const kl::Json description = kl::Json::parse(in, nullptr, false);
    if (description.is_discarded()) {
        std::cerr << argv[1] << ": not valid JSON\n";
        return 1;
    }
    std::string error;
    const auto spec = kl::ParseRoadSpec(description, error);
    if (!spec) {
        std::cerr << argv[1] << ":" << error << "\n";
        return 1;
    }
    std::ostringstream text;
    Write(text, kl::BuildRoadPrefab(*spec), 0);
    text << "\n";
    // Written whole or not at all: a failed write leaves the old prefab in place.
    const std::string temp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            std::cerr << argv[2] << ": cannot be written\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(temp.c_str());
        return 1;
    }
    std::cout << argv[2] << ": " << spec->segments.size() << " segments\n";
    return 0;
}
