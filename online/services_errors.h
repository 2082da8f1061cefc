// Errors of the services client. An operation of the facade catches the kinds it expects and
// logs them; anything else reaches whoever awaited it.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace qb::online {

class ServicesError : public std::runtime_error {
public:
    ServicesError(int status, std::string code, const std::string& message,
                  nlohmann::json details = nlohmann::json::array())
        : std::runtime_error(message), status(status), code(std::move(code)), details(std::move(details)) {}
    int status;        // HTTP status, or 0 when no answer came
    std::string code;  // the server's error code, or "network_error"
    nlohmann::json details;
};

// No answer, or the service could not do its part (5xx).
class RequestFailedException : public ServicesError {
public:
    using ServicesError::ServicesError;
};

// The authentication service refused (bad or expired credential, link conflict, ...).
class AuthenticationException : public ServicesError {
public:
    using ServicesError::ServicesError;
    static constexpr const char* kAccountAlreadyLinked = "account_already_linked";
};

// The cloud store refused; reason is the store's code.
class CloudSaveException : public ServicesError {
public:
    using ServicesError::ServicesError;
    const std::string& reason() const { return code; }
};

class CloudSaveValidationException : public CloudSaveException {
public:
    using CloudSaveException::CloudSaveException;
};

// An answer the client cannot read.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qb::online
