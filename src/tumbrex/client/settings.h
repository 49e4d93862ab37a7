// tumbrex/client/settings.h
//
// `tumbrex::Settings` reads and updates `settings.dat`, the 40-byte file in a
// crash-report database that holds the client identifier, the upload switch
// and the time of the last upload attempt. Reads take a shared file lock and
// updates an exclusive one, so several processes can use the file at once.
// A damaged file (short, wrong magic or version) is replaced by a fresh
// record with a new client identifier and uploads off. The object caches
// nothing: every call reads the file again.
//
//   tumbrex::Settings settings;
//   settings.Initialize(base_path.Append(L"settings.dat"));
//   tumbrex::UUID client_id;
//   if (settings.GetClientID(&client_id)) ...
//   settings.SetUploadsEnabled(true);

#ifndef TUMBREX_CLIENT_SETTINGS_H_
#define TUMBREX_CLIENT_SETTINGS_H_

#include <cstdint>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/file/file_io.h"
#include "tumbrex/util/uuid.h"

namespace tumbrex {

class Settings {
 public:
  // The whole file, in its little-endian memory form.
  struct Data {
    static constexpr uint32_t kSettingsMagic = 0x54627374;  // 'Tbst'
    static constexpr uint32_t kSettingsVersion = 1;
    static constexpr uint32_t kUploadsEnabled = 1 << 0;

    uint32_t magic = kSettingsMagic;
    uint32_t version = kSettingsVersion;
    uint32_t options = 0;
    uint32_t reserved = 0;
    int64_t last_upload_attempt_time = 0;
    UUID client_id;
  };
  static_assert(sizeof(Data) == 40, "the settings file is 40 bytes");

  Settings() = default;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  ~Settings();

  // Remembers `path` and opens the file once for update, creating it with a
  // fresh record when missing and repairing it when damaged. True when that
  // worked.
  bool Initialize(const base::FilePath& path);

  // Reads the client identifier. Does not create a missing file; false when
  // the file cannot be read or repaired.
  bool GetClientID(UUID* client_id);

  // Sets or clears the upload switch, keeping every other byte.
  bool SetUploadsEnabled(bool enabled);

  // Stores the time of the last upload attempt, in seconds since 1970.
  bool SetLastUploadTime(int64_t time);

 private:
  enum class InitializationState { kUninitialized, kInitializing, kValid, kDestroyed };
  enum class OpenWay { kQuietExisting, kQuietNew, kLoggedOpenOrCreate, kLoggedReadOnly };

  // Owns a locked handle; unlocks and closes it when destroyed.
  class ScopedLockedFile;

  bool ReadCurrent(Data* data);
  ScopedLockedFile OpenForUpdate(Data* data);
  static bool ReadSettings(FileHandle file, Data* data, bool log_read_error);
  bool RecoverSettings(FileHandle file, Data* data);
  static bool StoreSettings(FileHandle file, const Data& data);
  static bool WriteFreshSettings(FileHandle file);
  ScopedLockedFile OpenLocked(OpenWay way);

  base::FilePath path_;
  InitializationState state_ = InitializationState::kUninitialized;
};

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_SETTINGS_H_
