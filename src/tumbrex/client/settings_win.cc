// tumbrex/client/settings_win.cc

#include <utility>

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/client/settings.h"

namespace tumbrex {

// Can be moved but not copied. A move leaves the source with kInvalidFileHandle, so one object at
// a time is responsible for the unlock and close.
class Settings::ScopedLockedFile {
 public:
  ScopedLockedFile() = default;
  explicit ScopedLockedFile(FileHandle file) : file_(file) {}
  ScopedLockedFile(ScopedLockedFile&& other) noexcept
      : file_(std::exchange(other.file_, kInvalidFileHandle)) {}
  ScopedLockedFile& operator=(ScopedLockedFile&& other) noexcept {
    // Without this test, assigning an object to itself would close the file it is meant to keep.
    if (this != &other) {
      Release();
      file_ = std::exchange(other.file_, kInvalidFileHandle);
    }
    return *this;
  }
  ~ScopedLockedFile() { Release(); }

  FileHandle get() const { return file_; }
  bool is_valid() const { return file_ != kInvalidFileHandle; }

  // Unlocks and closes the file, leaving this object empty.
  void Release() {
    if (!is_valid()) return;
    LoggingUnlockFile(file_);
    CheckedCloseFile(file_);
    file_ = kInvalidFileHandle;
  }

 private:
  FileHandle file_ = kInvalidFileHandle;
};

Settings::~Settings() { state_ = InitializationState::kDestroyed; }

bool Settings::Initialize(const base::FilePath& path) {
  // Any state but kValid makes OpenForUpdate() try its quiet opens first, so creating a missing
  // file logs no error. After a failure the state stays here and later updates do the same.
  state_ = InitializationState::kInitializing;
  path_ = path;
  Data data;
  ScopedLockedFile file = OpenForUpdate(&data);
  if (!file.is_valid()) return false;
  file.Release();
  state_ = InitializationState::kValid;
  return true;
}

bool Settings::GetClientID(UUID* client_id) {
  Data data;
  // On failure the caller's identifier is left untouched.
  if (!ReadCurrent(&data)) return false;
  *client_id = data.client_id;
  return true;
}

bool Settings::SetUploadsEnabled(bool enabled) {
  Data data;
  // The exclusive lock is held from this read until the function returns, after the store. An
  // update by another process therefore cannot fall in between and be overwritten with older
  // values.
  ScopedLockedFile file = OpenForUpdate(&data);
  if (!file.is_valid()) return false;
  if (enabled) {
    data.options |= Data::kUploadsEnabled;
  } else {
    data.options &= ~Data::kUploadsEnabled;
  }
  return StoreSettings(file.get(), data);
}

bool Settings::SetLastUploadTime(int64_t time) {
  Data data;
  ScopedLockedFile file = OpenForUpdate(&data);
  if (!file.is_valid()) return false;
  data.last_upload_attempt_time = time;
  return StoreSettings(file.get(), data);
}

bool Settings::ReadCurrent(Data* data) {
  ScopedLockedFile file = OpenLocked(OpenWay::kLoggedReadOnly);
  if (!file.is_valid()) return false;
  if (ReadSettings(file.get(), data, true)) return true;
  // The shared lock has to go first. RecoverSettings() opens a second handle and waits for an
  // exclusive lock, which this handle's lock would block.
  file.Release();
  return RecoverSettings(kInvalidFileHandle, data);
}

Settings::ScopedLockedFile Settings::OpenForUpdate(Data* data) {
  ScopedLockedFile file;
  bool created = false;
  if (state_ != InitializationState::kValid) {
    file = OpenLocked(OpenWay::kQuietExisting);
    if (!file.is_valid()) {
      // Another process may create the file between the two quiet attempts. This one then fails,
      // and the open-or-create below picks up that file.
      file = OpenLocked(OpenWay::kQuietNew);
      created = file.is_valid();
    }
  }
  if (!file.is_valid()) {
    file = OpenLocked(OpenWay::kLoggedOpenOrCreate);
    if (!file.is_valid()) return ScopedLockedFile();
  }
  // A file created just now is empty, so its short read is expected and not logged;
  // RecoverSettings() then fills it while the same lock is held.
  if (!ReadSettings(file.get(), data, !created) && !RecoverSettings(file.get(), data)) {
    return ScopedLockedFile();
  }
  return file;
}

bool Settings::ReadSettings(FileHandle file, Data* data, bool log_read_error) {
  // The handle may stand at the end after an earlier read or store, so the position is reset here.
  // On a false return *data may already hold the rejected bytes and must not be used.
  if (LoggingSeekFile(file, 0, SEEK_SET) != 0) return false;
  const bool read = log_read_error ? LoggingReadFileExactly(file, data, sizeof(*data))
                                   : ReadFileExactly(file, data, sizeof(*data));
  if (!read) return false;
  if (data->magic != Data::kSettingsMagic) {
    LOG(ERROR) << "Settings magic is not " << Data::kSettingsMagic;
    return false;
  }
  if (data->version != Data::kSettingsVersion) {
    LOG(ERROR) << "Settings version is not " << Data::kSettingsVersion;
    return false;
  }
  return true;
}

// Takes either a handle that the caller has locked exclusively or kInvalidFileHandle, in which
// case it opens and locks the file itself; `opened` then keeps that lock until the return.
bool Settings::RecoverSettings(FileHandle file, Data* data) {
  ScopedLockedFile opened;
  if (file == kInvalidFileHandle) {
    opened = OpenLocked(OpenWay::kLoggedOpenOrCreate);
    if (!opened.is_valid()) {
      LOG(ERROR) << "Invalid file handle";
      return false;
    }
    file = opened.get();
    // Another user may have repaired the file meanwhile.
    if (ReadSettings(file, data, true)) return true;
  }
  if (!WriteFreshSettings(file)) return false;
  // Reading back gives the caller the new identifier, which WriteFreshSettings() does not return.
  return ReadSettings(file, data, true);
}

bool Settings::StoreSettings(FileHandle file, const Data& data) {
  // The rewind comes first so that the write starts at offset 0; a failed step skips the ones
  // after it.
  return LoggingSeekFile(file, 0, SEEK_SET) == 0 && LoggingTruncateFile(file) &&
         LoggingWriteFile(file, &data, sizeof(data));
}

bool Settings::WriteFreshSettings(FileHandle file) {
  // The default member values already give a valid record with uploads off and time 0, so just the
  // identifier is missing. If generating it fails, the file is not touched.
  Data data;
  if (!data.client_id.GenerateRandom()) return false;
  return StoreSettings(file, data);
}

Settings::ScopedLockedFile Settings::OpenLocked(OpenWay way) {
  FileHandle file = kInvalidFileHandle;
  FileLocking locking = FileLocking::kExclusive;
  switch (way) {
    case OpenWay::kQuietExisting:
      file =
          OpenFileForReadAndWrite(path_, FileWriteMode::kOpenExisting, FilePermissions::kOwnerOnly);
      break;
    case OpenWay::kQuietNew:
      file = OpenFileForReadAndWrite(path_, FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly);
      break;
    case OpenWay::kLoggedOpenOrCreate:
      file = LoggingOpenFileForReadAndWrite(path_, FileWriteMode::kOpenAlways,
                                            FilePermissions::kOwnerOnly);
      break;
    case OpenWay::kLoggedReadOnly:
      file = LoggingOpenFileForRead(path_);
      // Shared is enough for reading and lets several readers in together; the other ways keep the
      // exclusive default.
      locking = FileLocking::kShared;
      break;
  }
  if (file == kInvalidFileHandle) return ScopedLockedFile();
  if (LoggingLockFile(file, locking, FileLockingBlocking::kBlocking) !=
      FileLockingResult::kSuccess) {
    // Closed directly because no lock was obtained; a ScopedLockedFile would try to unlock first.
    CheckedCloseFile(file);
    return ScopedLockedFile();
  }
  return ScopedLockedFile(file);
}

}  // namespace tumbrex
