/*
 * Turns recorded analytics events into one HTML page with its styles and chart inline, and
 * registers the command that writes it. Run loads the events from the outbox and hands them to
 * AnalyticsReportPage, which has Levels fold them into one row per level name; the chart and the
 * ad table are both drawn from those rows. The folding depends on event order, since an ad is
 * credited to the level its session started last. Text taken from events goes through Escape
 * before it enters the markup.
 */
#include "app/ReportCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/core/Application.h"
#include "platform/io/Files.h"

namespace kl {

namespace {

// Tallies of one level name. A row can exist for its ads alone, and then the three counts stay 0.
struct LevelRow {
    int starts = 0, completions = 0, failures = 0;
    std::map<std::string, int> ads;  // "Show Interstitial" → count
};

// Goes over the input once, so the ampersands it inserts are not escaped a second time. The bytes
// of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A missing key and a value that is not a string both give an empty string. The type is tested
// first because get would throw on a number or an object.
std::string Field(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Level names sort by their number ("Level-0007" before "Level-0012"); anything else after them.
std::map<std::string, LevelRow> Levels(const std::vector<OutboxEvent>& events) {
    std::map<std::string, LevelRow> rows;
    std::map<std::string, std::string> current;  // session → level last started
    for (const OutboxEvent& e : events) {
        const auto& ev = e.event;
        // dump() gives a usable key whether the session is stored as a number or as a string.
        // Events without a session share the empty key and so behave as one session.
        const std::string session = ev.contains("session") ? ev["session"].dump() : "";
        const auto paramsIt = ev.find("params");
        if (paramsIt == ev.end() || !paramsIt->is_object()) continue;
        const auto& params = *paramsIt;
        const std::string service = Field(ev, "service"), name = Field(ev, "name");
        if (service == "game-analytics" && name == "progression") {
            const std::string level = Field(params, "progression01"), status = Field(params, "status");
            if (level.empty()) continue;
            // The row is made before the status is looked at, so a status other than these three
            // still leaves a row of zeros.
            LevelRow& row = rows[level];
            if (status == "Start") {
                ++row.starts;
                // Complete and Fail leave this entry alone, so an ad shown between two levels
                // counts for the one just finished, until the next Start replaces it.
                current[session] = level;
            } else if (status == "Complete") {
                ++row.completions;
            } else if (status == "Fail") {
                ++row.failures;
            }
        } else if ((service == "game-analytics" && name == "ad") || name == "ad_impression") {
            const auto it = current.find(session);
            const std::string level = it == current.end() ? "before any level" : it->second;
            // A paid impression counts from any service, an "ad" event only from game-analytics.
            // Action "Show" with adType "Interstitial" gives the key "Show Interstitial".
            const std::string what = name == "ad_impression"
                                         ? "Paid impression " + Field(params, "ad_format")
                                         : Field(params, "action") + " " + Field(params, "adType");
            ++rows[level].ads[what];
        }
    }
    return rows;
}

std::string FunnelChart(const std::map<std::string, LevelRow>& rows) {
    std::vector<std::pair<std::string, const LevelRow*>> levels;
    // Starting at 1 keeps the divisions by top and by steps valid when there is no level to draw.
    int top = 1;
    for (const auto& [name, row] : rows) {
        // Leaves out rows that hold only ads, such as "before any level"; they still appear in the
        // ad table.
        if (row.starts + row.completions + row.failures == 0) continue;
        levels.emplace_back(name, &row);
        top = std::max({top, row.starts, row.completions, row.failures});
    }
    const int barWidth = 18, gap = 4, groupGap = 26, left = 50, bottom = 40, height = 220, topPad = 20;
    const int groupWidth = 3 * barWidth + 2 * gap;
    // A level takes 62 + 26 = 88 units, so four levels give 50 + 4 * 88 + 26 = 428. One or two
    // levels fall short of the minimum of 320 used below.
    const int width = left + static_cast<int>(levels.size()) * (groupWidth + groupGap) + groupGap;
    std::string svg = fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}" role="img" )"
        R"(aria-label="Level funnel"><rect width="100%" height="100%" fill="#ffffff"/>)",
        std::max(width, 320), height + bottom + topPad, std::max(width, 320), height + bottom + topPad);
    // Horizontal guides at whole counts: up to four steps of the tallest bar.
    const int steps = std::min(top, 4);
    for (int q = 0; q <= steps; ++q) {
        // Rounds to the nearest whole count. With top 10 and 4 steps the guides stand at 0, 3, 5,
        // 8 and 10; with top 4 or less there is one guide per count.
        const int value = (top * q + steps / 2) / steps;
        const int y = topPad + height - height * value / top;
        svg += fmt::format(R"(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#dde1e8"/>)", left - 4, y,
                           std::max(width, 320) - 10, y);
        svg += fmt::format(R"(<text x="{}" y="{}" font-size="11" text-anchor="end" fill="#555">{}</text>)",
                           left - 8, y + 4, value);
    }
    const char* colours[] = {"#3b7dd8", "#2fa35a", "#d64545"};
    int x = left + groupGap;
    for (const auto& [name, row] : levels) {
        const int values[] = {row->starts, row->completions, row->failures};
        for (int i = 0; i < 3; ++i) {
            // SVG's y grows downwards, so a bar starts at the base line minus its height. With top
            // 10, a count of 3 is 220 * 3 / 10 = 66 high and starts at 20 + 220 - 66 = 174.
            const int h = height * values[i] / top;
            const int bx = x + i * (barWidth + gap);
            svg += fmt::format(
                R"(<rect x="{}" y="{}" width="{}" height="{}" fill="{}"><title>{}</title></rect>)", bx,
                topPad + height - h, barWidth, h, colours[i], values[i]);
            svg += fmt::format(
                R"(<text x="{}" y="{}" font-size="10" text-anchor="middle" fill="#222">{}</text>)",
                bx + barWidth / 2, topPad + height - h - 3, values[i]);
        }
        svg += fmt::format(R"(<text x="{}" y="{}" font-size="12" text-anchor="middle" fill="#222">{}</text>)",
                           x + groupWidth / 2, topPad + height + 18, Escape(name));
        x += groupWidth + groupGap;
    }
    svg += "</svg>";
    return svg;
}

}  // namespace

std::string AnalyticsReportPage(const std::vector<OutboxEvent>& events, int64_t dropped) {
    const auto rows = Levels(events);
    std::string html = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Kartline analytics report</title>
<style>
body { font-family: "DejaVu Sans", sans-serif; margin: 24px; color: #222; background: #f6f7f9; }
h1 { font-size: 22px; } h2 { font-size: 17px; margin-top: 28px; }
.card { background: #fff; border: 1px solid #dde1e8; border-radius: 6px; padding: 16px; display: inline-block; }
table { border-collapse: collapse; background: #fff; } td, th { border: 1px solid #dde1e8; padding: 4px 10px; text-align: left; }
th { background: #eef1f5; } .key span { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 14px; vertical-align: middle; }
.muted { color: #666; font-size: 13px; }
</style></head><body>
<h1>Kartline analytics report</h1>
)";
    html += fmt::format(R"(<p class="muted">{} event(s) in the outbox; {} dropped over its cap.</p>)",
                        events.size(), dropped);
    html += R"(<h2>Level funnel</h2><div class="card">)";
    html += FunnelChart(rows);
    html +=
        R"(<p class="key muted"><span style="background:#3b7dd8"></span>starts<span style="background:#2fa35a"></span>)"
        R"(completions<span style="background:#d64545"></span>failures</p></div>)";
    html += "\n<h2>Ad events per level</h2>\n";
    bool any = false;
    // Built apart from the page, because only after the loop is it known whether there is a row to
    // show or the "No ad events" line takes the table's place.
    std::string table = "<table><tr><th>Level</th><th>Ad event</th><th>Count</th></tr>\n";
    for (const auto& [level, row] : rows)
        for (const auto& [what, count] : row.ads) {
            any = true;
            table += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td></tr>\n", Escape(level), Escape(what),
                                 count);
        }
    html += any ? table + "</table>\n" : std::string("<p class=\"muted\">No ad events recorded.</p>\n");
    html += "</body></html>\n";
    return html;
}

ReportCommand::ReportCommand(CLI::App& app) {
    command_ = app.add_subcommand("report",
                                  "Write a page of the level funnel and ad events from the outbox of "
                                  "--data-dir");
    // CLI11 keeps a reference to out_ and fills it while parsing, so this object must stay where
    // it is until then.
    command_->add_option("out", out_, "The HTML file to write")->required();
    command_->fallthrough();  // --data-dir may come after the word
}

int ReportCommand::Run() const {
    const std::string path = Application::PersistentDataPath() + "/" + AnalyticsOutbox::kFileName;
    std::vector<OutboxEvent> events;
    int64_t dropped = 0;
    // No outbox file is not an error: the page is still written, with zero events and an empty
    // chart. A file that exists but cannot be opened ends the command with 1, leaving the output
    // untouched.
    if (files::Exists(path)) {
        std::string error;
        const auto outbox = AnalyticsOutbox::OpenForReading(path, error);
        if (!outbox) {
            std::fprintf(stderr, "kartline report: %s\n", error.c_str());
            return 1;
        }
        events = outbox->All();
        dropped = outbox->Dropped();
    }
    std::string error;
    if (!files::WriteAtomically(out_, AnalyticsReportPage(events, dropped), error)) {
        std::fprintf(stderr, "kartline report: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "kartline report: %zu event(s) summarised in %s\n", events.size(), out_.c_str());
    return 0;
}

}  // namespace kl
