/*
 * Keeps the registered records in step with the cloud store. Sign-in starts a reload, which fills
 * the records, notes their cloud versions and then fires OnUpdate; saves go through a loop that
 * sends one upload at a time. A record is uploaded only when it is marked in _inUse and has an
 * entry in versions_, two conditions that reloads, SetData and Clear maintain. A version conflict
 * leads from the upload back to the reload.
 */
#include "online/profile_cloud_save.h"

#include "online/game_services.h"
#include "online/services_log.h"

namespace qb::online {

namespace {

// The cloud store's answers, as the errors the reload and the full save tell apart.
[[noreturn]] void ThrowStoreError(const HttpReply& reply) {
    // Tested before the error code, so a 503 that carries "validation_error" is still a failed
    // request and not a rejected record.
    if (reply.status == 0 || reply.status >= 500)
        throw RequestFailedException(reply.status, reply.Code(), reply.Message());
    if (reply.status == 401) throw AuthenticationException(reply.status, reply.Code(), reply.Message());
    if (reply.Code() == "validation_error")
        throw CloudSaveValidationException(reply.status, reply.Code(), reply.Message(),
                                           reply.body.value("details", nlohmann::json::array()));
    throw CloudSaveException(reply.status, reply.Code(), reply.Message());
}

// Formats each detail as one bracketed line: key "Save", field "gold" and messages "too big" and
// "bad" give "[Save = gold: too big, bad]". Messages that are not strings appear as JSON text.
std::string DetailsText(const nlohmann::json& details) {
    std::string text = "Details:\n - ";
    bool first = true;
    for (const auto& d : details) {
        if (!first) text += "\n - ";
        first = false;
        std::string messages;
        for (const auto& m : d.value("messages", nlohmann::json::array())) {
            if (!messages.empty()) messages += ", ";
            messages += m.is_string() ? m.get<std::string>() : m.dump();
        }
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the chained operator+.
        text.append("[").append(d.value("key", "")).append(" = ").append(d.value("field", ""));
        text.append(": ").append(messages).append("]");
    }
    return text;
}

}  // namespace

ProfileCloudSave::ProfileCloudSave(GameServices& services) : services_(services) {
    authSubscription_ = services_.OnAuth.Subscribe([this] { (void)OnUpdateProfile(); });
}

void ProfileCloudSave::AddData(CloudRecordType record) {
    // Copied before the record is moved into its StoreData.
    std::string key = record.name;
    auto entry = std::make_unique<StoreData>(std::move(record));
    _savingData[key] = entry->Data();
    _storeData[key] = std::move(entry);
    // The object made by create is blank, so it must not be uploaded until a reload or SetData
    // puts the record in use.
    _inUse[key] = false;
    Log("Add data for profile '" + key + "'.");
}

bool ProfileCloudSave::SetData(const std::string& key, std::shared_ptr<void> data, std::type_index type) {
    auto it = _storeData.find(key);
    // An unknown key, a null object or another type is refused before any of the bookkeeping
    // changes.
    if (it == _storeData.end() || !it->second->SetData(data, type)) return false;
    _savingData[key] = it->second->Data();
    _inUse[key] = true;
    unsent_ = true;
    ++handedIn_;
    return true;
}

// Replaces every registered object with a fresh one, so pointers obtained earlier through Get no
// longer refer to the registered data. Cloud versions and the unsent mark stay as they are.
void ProfileCloudSave::Clear() {
    for (auto& [key, entry] : _storeData) {
        entry->SetData(entry->record().create(), entry->Type());
        _savingData[key] = entry->Data();
        _inUse[key] = true;  // the owner switches to these on OnUpdate
    }
}

Task<void> ProfileCloudSave::OnUpdateProfile() {
    co_await ReloadAllAsync();
    // Also fires after a failed reload, so a handler has to look at SyncStatus to know whether to
    // take the loaded objects or hand in its own.
    OnUpdate.Invoke(*this);
}

Task<void> ProfileCloudSave::ReloadAllAsync() {
    // A reload already under way is not doubled; this call returns without waiting for it.
    if (!services_.IsSignedIn() || _syncStatus == Status::AwaitSync) co_return;
    if (_storeData.empty()) {
        Log("Skip loading profile.");
        _syncStatus = Status::SuccessSync;
        co_return;
    }
    _syncStatus = Status::AwaitSync;
    Log("Reload profile...");
    try {
        nlohmann::json keys = nlohmann::json::array();
        for (const auto& [key, entry] : _storeData) keys.push_back(key);
        std::string token = co_await services_.Auth().FreshAccessToken();
        nlohmann::json body = {{"keys", keys}};
        HttpReply reply = co_await services_.Http().Request("POST", "/v1/cloud/load", std::move(body), token);
        if (!reply.Ok()) ThrowStoreError(reply);
        nlohmann::json items = reply.body.value("items", nlohmann::json::object());
        // What the next upload of each record replaces: a key the cloud does not hold is version 0.
        nlohmann::json versions = reply.body.value("versions", nlohmann::json::object());
        for (const auto& [key, entry] : _storeData) {
            auto v = versions.find(key);
            // For records A and B and the reply versions {"A": 7}, A gets 7 and B gets 0. Doing
            // this before the values are read keeps the version of an unreadable value known, so a
            // copy handed in later can replace it.
            versions_[key] = v != versions.end() && v->is_number_integer() ? v->get<int64_t>() : 0;
        }
        bool rejected = false;
        if (items.empty()) {
            Clear();
        } else {
            // A registered key absent from a non-empty answer keeps its object and its in-use
            // mark.
            for (const auto& [key, text] : items.items()) {
                // Values stored as plain JSON are turned into text, so both kinds of reader and
                // OnRejected get the same form.
                std::string value = text.is_string() ? text.get<std::string>() : text.dump();
                auto it = _storeData.find(key);
                if (it == _storeData.end()) {
                    Log("Can't find class '" + key + "' for deserialize: " + value + "!");
                    continue;
                }
                std::shared_ptr<void> data;
                try {
                    const auto& record = it->second->record();
                    data = record.deserializeText ? record.deserializeText(value)
                                                  : record.deserialize(nlohmann::json::parse(value));
                } catch (const std::exception& e) {
                    // Refused: the registered object stays, and the owner keeps its own copy.
                    Error("The cloud value of '" + key + "' cannot be read: {0}", e.what());
                    OnRejected.Invoke(key, value, e.what());
                    rejected = true;
                    continue;
                }
                it->second->SetData(data, it->second->Type());
                _savingData[key] = data;
                _inUse[key] = true;
            }
        }
        if (rejected) {
            // One unreadable record fails the whole reload. The pass at the end then takes every
            // record out of use, including those just loaded and any handed in from an OnRejected
            // handler; OnUpdate is the first point where SetData lasts.
            _syncStatus = Status::ErrorSync;
        } else {
            Log("Reload profile success.");
            _syncStatus = Status::SuccessSync;
        }
    } catch (const CloudSaveValidationException& e) {
        Error("{0}", e.what());
        Log(DetailsText(e.details));
        _syncStatus = Status::ErrorSync;
    } catch (const std::exception& e) {
        Error("{0}", e.what());
        _syncStatus = Status::ErrorSync;
        // Nothing is known of the cloud's copies now: nothing is uploaded over them.
        versions_.clear();
    }
    // After a failed reload the owner goes back to its local copy, so none of the registered
    // objects is the one in use until the owner hands it in.
    if (_syncStatus == Status::ErrorSync)
        for (auto& [key, inUse] : _inUse) inUse = false;
}

// When an upload is already running this returns at once, before the records are sent; Busy tells
// when the work is over.
Task<void> ProfileCloudSave::SaveAllAsync() {
    if (uploading_) {
        // The upload on its way sends these records again when it is back.
        pending_ = true;
        co_return;
    }
    co_await UploadLoop();
}

Task<void> ProfileCloudSave::UploadLoop() {
    uploading_ = true;
    pending_ = true;
    while (pending_) {
        // Cleared before the upload, so a save asked for while it is suspended sets it again and
        // causes one more pass. Three such saves still cause only one.
        pending_ = false;
        bool reload = false;
        try {
            reload = !(co_await UploadOnce());
        } catch (const std::exception& e) {
            // A failed upload is not repeated by itself: the loop goes round again only if another
            // save was asked for.
            Error("{0}", e.what());
        }
        if (reload) {
            // Another device wrote first: read what is there and let the owner decide again.
            uploading_ = false;
            // Both flags are cleared before the reload so that an OnUpdate handler can start a new
            // upload; with uploading_ still set, its save would only be marked pending and nobody
            // would send it.
            pending_ = false;
            co_await OnUpdateProfile();
            co_return;
        }
    }
    uploading_ = false;
}

// One upload of every record in use. False when the cloud holds a newer version than the one
// replaced.
Task<bool> ProfileCloudSave::UploadOnce() {
    nlohmann::json items = nlohmann::json::object();
    nlohmann::json expected = nlohmann::json::object();
    for (const auto& [key, data] : _savingData) {
        if (!_inUse[key]) {
            Log("Skip saving '" + key + "': the record in use was not handed in after a failed reload.");
            continue;
        }
        auto version = versions_.find(key);
        if (version == versions_.end()) {
            Log("Skip saving '" + key + "': its cloud copy was not read yet.");
            continue;
        }
        // Serialised before the first suspension, so the upload holds the records as they were at
        // this moment, whatever the owner changes while waiting.
        items[key] = _storeData.at(key)->record().serialize(data.get());
        expected[key] = version->second;
    }
    // Nothing to send counts as done and needs no reload; unsent_ is left alone.
    if (items.empty()) co_return true;
    // Remembers which hand-ins this upload covers. If it is 3 here and SetData makes it 4 during
    // the request, the comparison after the reply keeps unsent_ true.
    const uint64_t sending = handedIn_;
    try {
        std::string token = co_await services_.Auth().FreshAccessToken();
        nlohmann::json body = {{"items", items}, {"expected_versions", expected}};
        HttpReply reply = co_await services_.Http().Request("POST", "/v1/cloud/save", std::move(body), token);
        if (reply.status == 409 && reply.Code() == "version_conflict") {
            Error("The cloud profile was changed elsewhere; reading it again.");
            co_return false;
        }
        if (!reply.Ok()) ThrowStoreError(reply);
        nlohmann::json versions = reply.body.value("versions", nlohmann::json::object());
        for (const auto& [key, value] : items.items()) {
            auto v = versions.find(key);
            // The next upload must name the version just written. Without a new number from the
            // server the old one stays.
            if (v != versions.end() && v->is_number_integer()) versions_[key] = v->get<int64_t>();
        }
        unsent_ = handedIn_ != sending;
        for (const auto& [key, value] : items.items()) OnUploaded.Invoke(key, value);
    } catch (const CloudSaveException& e) {
        // This kind of refusal leaves _syncStatus as it was, while the handler below turns it to
        // ErrorSync. In both cases unsent_ is not cleared and the result is true, as only a
        // conflict calls for a reload.
        Error("{0}", e.what());
        Log("Can't save all, reason: {0}", e.reason());
    } catch (const std::exception& e) {
        Error("{0}", e.what());
        _syncStatus = Status::ErrorSync;
    }
    co_return true;
}

// Returns at once when the last sync has already ended; in Idle it waits until some reload or
// upload sets a final status.
Task<ProfileCloudSave::Status> ProfileCloudSave::WaitingSync() {
    co_await WaitUntil(services_.Loop(), [this] {
        return _syncStatus == Status::SuccessSync || _syncStatus == Status::ErrorSync;
    });
    co_return _syncStatus;
}

}  // namespace qb::online
