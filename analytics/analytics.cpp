#include "analytics/analytics.h"

namespace qb::analytics {

namespace {
thread_local std::vector<Provider> t_providers;
}

void AddProvider(Provider provider) {
    t_providers.push_back(std::move(provider));
}
void ClearProviders() {
    t_providers.clear();
}

void Send(AnalyticsEvent event) {
    for (auto& p : t_providers) p(event);
}

void Income(const std::string& type, float amount, const std::string& source) {
    AnalyticsEvent e{"income", {}};
    e.parameters["type"] = type;
    e.parameters["amount"] = amount;
    e.parameters["source"] = source;
    Send(std::move(e));
}

void Expense(const std::string& type, float amount, const std::string& source) {
    AnalyticsEvent e{"expense", {}};
    e.parameters["type"] = type;
    e.parameters["amount"] = amount;
    e.parameters["source"] = source;
    Send(std::move(e));
}

}  // namespace qb::analytics
