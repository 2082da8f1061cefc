// The live-operations report over the analytics intake's database: daily active players,
// day-1/3/7 retention, the onboarding funnel, battles by league, where each currency comes from
// and goes, and the shop's purchases per item. Events count on the day they happened on the
// device (the day they arrived, for those sent without a time).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb::server {

struct ReportLeague {
    int id = 0;
    int rating_min = 0;
    int rating_max = 0;
    std::string name;
};

struct ReportOptions {
    std::string db_path;               // SQLite file, opened read-only
    std::optional<std::string> since;  // "YYYY-MM-DD": events before that day are left out
    // The leagues battles are grouped by (from RatingOptions.json); without them, by rating band.
    std::vector<ReportLeague> leagues;
};

// Reads leagues from a RatingOptions.json; empty when the file is missing or unreadable.
std::vector<ReportLeague> LoadReportLeagues(const std::string& path, std::string* error);
// True for "YYYY-MM-DD" of a real day; the day as days since 1970-01-01.
bool ParseDay(const std::string& text, int64_t* day);
std::string DayText(int64_t day);

// Throws std::runtime_error with a message for a database that cannot be read.
nlohmann::ordered_json BuildReport(const ReportOptions& options);
std::string ReportText(const nlohmann::ordered_json& report);
// One self-contained page (no outside files), its charts drawn as inline SVG.
std::string ReportHtml(const nlohmann::ordered_json& report);

// `quillbarrow-server report ...`: returns the exit code.
int RunReportCommand(int argc, char** argv);

}  // namespace qb::server
