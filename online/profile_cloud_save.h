// The player's profile in the cloud store: one JSON value per registered record type, under a key
// made from the type's name. After every sign-in all registered records are reloaded and OnUpdate
// tells the owner to switch to the new objects; a full save uploads them all.
//
// Registration is a record type name plus create/serialize/deserialize callbacks, so the profile
// owner can plug in any record; AddData<T>() builds them for a type with nlohmann to_json and
// from_json and a static `kTypeFullName` (its full name with namespaces, e.g. "Save").
//
// A full save uploads only records whose object is the one in use: loaded by a successful
// reload, made fresh for an empty cloud store, or handed in by the owner with SetData. After a
// failed reload the owner keeps its local copy and must hand it in; until it does, that record is
// not uploaded, so a stale or blank object never overwrites the cloud profile.
//
// Uploads go one at a time and in order: a full save asked for while one is on its way is sent
// after it, with the records as they are then (saves asked for meanwhile are merged into it).
// Each upload names the cloud version it replaces, learnt from the last reload or upload; a
// record whose cloud version is not known (the reload failed) is not uploaded. When another
// device wrote first, the cloud answers with a conflict and the records are reloaded, so the
// owner decides again (OnUpdate).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>

#include "engine/event.h"
#include "online/task.h"

namespace qb::online {

class GameServices;

struct CloudRecordType {
    std::string name;  // the key
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<void>()> create;
    std::function<nlohmann::json(const void*)> serialize;
    std::function<std::shared_ptr<void>(const nlohmann::json&)> deserialize;  // throws on bad data
    // Optional: reads the stored text itself (throws on bad data), for an owner that keeps the
    // text as it was.
    std::function<std::shared_ptr<void>(const std::string&)> deserializeText;
};

class IStoreData {
public:
    virtual ~IStoreData() = default;
    virtual const std::string& Name() const = 0;
    virtual std::type_index Type() const = 0;
    virtual std::shared_ptr<void> Data() const = 0;
    // Only an object of the record's own type is accepted.
    virtual bool SetData(std::shared_ptr<void> data, std::type_index type) = 0;
};

class StoreData final : public IStoreData {
public:
    explicit StoreData(CloudRecordType record) : record_(std::move(record)), data_(record_.create()) {}
    const std::string& Name() const override { return record_.name; }
    std::type_index Type() const override { return record_.type; }
    std::shared_ptr<void> Data() const override { return data_; }
    bool SetData(std::shared_ptr<void> data, std::type_index type) override {
        if (type != record_.type || !data) return false;
        data_ = std::move(data);
        return true;
    }
    const CloudRecordType& record() const { return record_; }

private:
    CloudRecordType record_;
    std::shared_ptr<void> data_;
};

class ProfileCloudSave {
public:
    enum class Status { Idle = 0, AwaitSync = 1, SuccessSync = 2, ErrorSync = 3 };

    explicit ProfileCloudSave(GameServices& services);

    engine::Event<ProfileCloudSave&> OnUpdate;
    // A cloud value that cannot be read as its record: key, the stored text, the reason. The
    // reload then counts as failed and the owner keeps its own copy.
    engine::Event<const std::string&, const std::string&, const std::string&> OnRejected;
    // An upload reached the cloud: key and the value sent.
    engine::Event<const std::string&, const nlohmann::json&> OnUploaded;

    template <typename T>
    static std::string TypeToName() {
        auto it = _typeToName.find(typeid(T));
        if (it != _typeToName.end()) return it->second;
        std::string name(T::kTypeFullName);
        for (auto& c : name)
            if (c == '.') c = '_';
        return _typeToName.emplace(typeid(T), name).first->second;
    }

    template <typename T>
    static CloudRecordType RecordOf() {
        return CloudRecordType{TypeToName<T>(),
                               typeid(T),
                               [] { return std::static_pointer_cast<void>(std::make_shared<T>()); },
                               [](const void* p) { return nlohmann::json(*static_cast<const T*>(p)); },
                               [](const nlohmann::json& j) {
                                   return std::static_pointer_cast<void>(std::make_shared<T>(j.get<T>()));
                               },
                               {}};
    }

    template <typename T>
    void AddData() {
        AddData(RecordOf<T>());
    }
    void AddData(CloudRecordType record);

    // The registered object itself (not a copy), or null.
    template <typename T>
    std::shared_ptr<T> Get() const {
        auto it = _storeData.find(TypeToName<T>());
        if (it == _storeData.end() || it->second->Type() != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(it->second->Data());
    }
    // Makes `data` the registered object and the one a full save uploads.
    template <typename T>
    bool SetData(std::shared_ptr<T> data) {
        return SetData(TypeToName<T>(), std::static_pointer_cast<void>(data), typeid(T));
    }
    bool SetData(const std::string& key, std::shared_ptr<void> data, std::type_index type);

    Task<void> ReloadAllAsync();
    Task<void> SaveAllAsync();
    Task<Status> WaitingSync();
    void Clear();

    Status SyncStatus() const { return _syncStatus; }
    // An upload is on its way or waiting for one.
    bool Busy() const { return uploading_ || pending_; }
    // Some record handed in since the last upload that reached the cloud is not there yet.
    bool Unsent() const { return unsent_; }

private:
    Task<void> OnUpdateProfile();
    Task<void> UploadLoop();
    Task<bool> UploadOnce();

    GameServices& services_;
    static inline std::map<std::type_index, std::string> _typeToName;
    std::map<std::string, std::shared_ptr<void>> _savingData;
    std::map<std::string, std::unique_ptr<StoreData>> _storeData;
    std::map<std::string, bool> _inUse;
    std::map<std::string, int64_t> versions_;  // the cloud version each record replaces
    bool uploading_ = false;
    bool pending_ = false;
    bool unsent_ = false;
    uint64_t handedIn_ = 0;  // SetData calls so far
    Status _syncStatus = Status::Idle;
    engine::Subscription authSubscription_;
};

}  // namespace qb::online
