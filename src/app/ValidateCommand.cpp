/*
 * Adds the content option and the validate subcommand to the command line, and runs the check.
 * ApplyContentRoot must come after parsing and before Run, because Run falls back to the content
 * root when no paths were given.
 */
#include "app/ValidateCommand.h"

#include <cstdio>
#include <filesystem>

#include "platform/assets/ContentPath.h"
#include "platform/assets/Validate.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"

namespace kl {

ValidateCommand::ValidateCommand(CLI::App& app) {
    app.add_option("--content", contentRoot_,
                   "The content folder (default: content/ beside the program or source)")
        ->check(CLI::ExistingDirectory);
    command_ =
        app.add_subcommand("validate", "Check content files; one line per problem, exit code 1 if any");
    command_->add_option("paths", paths_, "Files or folders inside the content folder (default: all of it)");
}

void ValidateCommand::ApplyContentRoot() const {
    namespace fs = std::filesystem;
    // An explicit --content wins. Otherwise only the first path is considered, and only if it is a
    // folder holding build.json; a subfolder without one is checked against the root already set.
    if (!contentRoot_.empty()) {
        kl::Content::SetRoot(contentRoot_);
    } else if (Requested() && !paths_.empty() && fs::is_directory(paths_.front()) &&
               fs::exists(fs::path(paths_.front()) / "build.json")) {
        // `kartline validate content/` checks that folder as the content root.
        kl::Content::SetRoot(paths_.front());
    }
}

int ValidateCommand::Run() const {
    kl::Application::SetHeadless(true);
    kl::Engine engine;
    std::vector<std::filesystem::path> paths;
    for (const auto& p : paths_) paths.emplace_back(p);
    if (paths.empty()) paths.push_back(kl::Content::Root());
    size_t files = 0;
    const kl::Diagnostics diag = kl::ValidateContent(paths, &files);
    // Problems go to standard output and the summary to standard error, so piped output holds one
    // line per problem and nothing else from here.
    for (const auto& e : diag.Errors()) std::printf("%s\n", e.ToString().c_str());
    std::fprintf(stderr, "kartline validate: %zu file(s), %zu problem(s)\n", files, diag.Errors().size());
    return diag.Empty() ? 0 : 1;
}

}  // namespace kl
