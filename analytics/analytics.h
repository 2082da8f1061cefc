// Analytics entry points. Every event is a name with typed parameters; the events fan out to
// the registered providers (none by default, so a headless run reports to nobody but a test
// that listens).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb::analytics {

struct AnalyticsEvent {
    std::string name;
    nlohmann::ordered_json parameters;  // keys in the order they were added
};

using Provider = std::function<void(const AnalyticsEvent&)>;

// Providers of the calling thread's game (one game per thread in batch runs).
void AddProvider(Provider provider);
void ClearProviders();
void Send(AnalyticsEvent event);

void Income(const std::string& type, float amount, const std::string& source);
void Expense(const std::string& type, float amount, const std::string& source);

}  // namespace qb::analytics
