// What an operator sees: readiness per dependency beside the liveness of /v1/time, the metrics a
// scraper reads, and a log that folds a flood of one failure into a count.
#include <spdlog/spdlog.h>

#include <chrono>
#include <regex>
#include <sstream>

#include "server/logging.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

using OperationsTest = ServerTest;

// The value of one sample line of the exposition, or -1 when it is absent.
double Sample(const std::string& text, const std::string& series) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    return -1;
}

TEST_F(OperationsTest, ReadinessReportsEachDependency) {
    auto ready = api_->Get("/v1/ready");
    ASSERT_EQ(ready.status, 200) << ready.body.dump();
    EXPECT_EQ(ready.body["ready"], true);
    EXPECT_EQ(ready.body["dependencies"]["storage"]["state"], "up");
    // Without Redis the ranks are the process's own: nothing to wait on.
    if (!shared_) {
        EXPECT_EQ(ready.body["dependencies"]["redis"]["state"], "not used");
    }
}

TEST_F(OperationsTest, MetricsCountRequestsByRouteAndStatusWithTheirLatency) {
    httplib::Client http("127.0.0.1", server_->Port());
    auto before = http.Get("/metrics");
    ASSERT_TRUE(before);
    const std::string time_ok = R"(qb_http_requests_total{method="GET",route="/v1/time",code="200"})";
    const std::string item_401 =
        R"(qb_http_requests_total{method="GET",route="/v1/cloud/items/*",code="401"})";
    double time_before = std::max(0.0, Sample(before->body, time_ok));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(api_->Get("/v1/time").status, 200);
    // Keys in the path are counted under their route, so a scraper's series stay few.
    ASSERT_EQ(api_->Get("/v1/cloud/items/alpha").status, 401);
    ASSERT_EQ(api_->Get("/v1/cloud/items/beta").status, 401);

    auto after = http.Get("/metrics");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->get_header_value("Content-Type"), "text/plain; version=0.0.4");
    const std::string& text = after->body;
    EXPECT_EQ(Sample(text, time_ok), time_before + 3) << text;
    EXPECT_GE(Sample(text, item_401), 2);
    EXPECT_EQ(text.find("alpha"), std::string::npos);
    // A histogram with every bucket, its sum and count.
    const std::string bucket = R"(qb_http_request_duration_seconds_bucket{method="GET",route="/v1/time",le=)";
    EXPECT_GE(Sample(text, bucket + "\"+Inf\"}"), 3);
    EXPECT_GE(Sample(text, bucket + "\"0.001\"}"), 0);
    EXPECT_GE(Sample(text, R"(qb_http_request_duration_seconds_count{method="GET",route="/v1/time"})"), 3);
    EXPECT_GE(Sample(text, "qb_storage_errors_total"), 0);
    EXPECT_GE(Sample(text, "qb_redis_errors_total"), 0);
    EXPECT_GE(Sample(text, "qb_open_connections"), 1);  // this scrape's own
    EXPECT_GE(Sample(text, "qb_queued_handlers"), 0);
}

TEST(FoldingSinkTest, RepeatedLinesBecomeOneLineAndACountPerWindow) {
    for (LogFormat format : {LogFormat::Text, LogFormat::Json}) {
        std::ostringstream out;
        auto now = std::chrono::steady_clock::time_point{};
        auto sink = std::make_shared<FoldingSink>(out, format, std::chrono::seconds(10), [&] { return now; });
        spdlog::logger log("folding", sink);
        log.set_level(spdlog::level::info);
        for (int i = 0; i < 1000; ++i) log.error("storage failure on POST /v1/cloud/save: disk full");
        log.warn("another line");
        log.flush();
        std::string early = out.str();
        // The first of each at once, the repeats not yet.
        EXPECT_EQ(std::count(early.begin(), early.end(), '\n'), 2) << early;
        now += std::chrono::seconds(11);
        log.flush();
        std::string text = out.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
        EXPECT_NE(text.find("storage failure on POST /v1/cloud/save: disk full (repeated 999 times in 10 s)"),
                  std::string::npos)
            << text;
        // After its window a line is new again.
        log.error("storage failure on POST /v1/cloud/save: disk full");
        log.flush();
        text = out.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
        // What is still folded when the log closes is written then.
        for (int i = 0; i < 5; ++i) log.error("redis: unreachable");
        sink.reset();
        log.sinks().clear();
        text = out.str();
        EXPECT_NE(text.find("redis: unreachable (repeated 4 times in 10 s)"), std::string::npos) << text;
        if (format == LogFormat::Json) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                auto parsed = json::parse(line, nullptr, false);
                ASSERT_TRUE(parsed.is_object()) << line;
                EXPECT_TRUE(parsed.contains("time") && parsed.contains("level") && parsed.contains("msg"));
            }
        } else {
            EXPECT_NE(text.find("[error] storage failure"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace qb::server::testing
