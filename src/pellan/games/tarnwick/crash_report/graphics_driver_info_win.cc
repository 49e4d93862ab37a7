// pellan/games/tarnwick/crash_report/graphics_driver_info_win.cc
//
// The DXGI adapter source.

#include <windows.h>
#include <dxgi.h>

#include <cwchar>

#include "mini_sorrelite/base/logging.h"
#include "pellan/games/tarnwick/crash_report/graphics_driver_info.h"

namespace crash_reporter {
namespace {

// Deleter that gives up one COM reference where delete would be wrong. It needs no null check
// because unique_ptr does not call its deleter for a null pointer.
template <typename T>
struct ComReleaser {
  void operator()(T* object) const { object->Release(); }
};
// Owns exactly one reference and cannot be copied, so no AddRef is needed.
template <typename T>
using ComPtr = std::unique_ptr<T, ComReleaser<T>>;

class DxgiAdapter : public GpuAdapter {
 public:
  // Takes over the caller's reference without an AddRef; the caller must not release it as well.
  explicit DxgiAdapter(IDXGIAdapter* adapter) : adapter_(adapter) {}

  std::optional<GpuAdapterDescription> Description() override {
    DXGI_ADAPTER_DESC desc;
    if (FAILED(adapter_->GetDesc(&desc))) return std::nullopt;
    GpuAdapterDescription result;
    // The name sits in a fixed-size array. Bounding the length by the array size keeps the read
    // inside it even if no NUL is found.
    result.description.assign(desc.Description,
                              wcsnlen(desc.Description, ARRAYSIZE(desc.Description)));
    result.vendor_id = desc.VendorId;
    result.device_id = desc.DeviceId;
    result.dedicated_video_memory = desc.DedicatedVideoMemory;
    result.dedicated_system_memory = desc.DedicatedSystemMemory;
    result.shared_system_memory = desc.SharedSystemMemory;
    return result;
  }

  std::optional<uint64_t> UserModeDriverVersion() override {
    LARGE_INTEGER version;
    // For IDXGIDevice, this call returns the user-mode driver version through its second argument.
    if (FAILED(adapter_->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
      return std::nullopt;
    }
    // QuadPart is signed. The cast keeps its bits, so the later shifts work on an unsigned value.
    return static_cast<uint64_t>(version.QuadPart);
  }

 private:
  ComPtr<IDXGIAdapter> adapter_;
};

class DxgiAdapterSource : public GpuAdapterSource {
 public:
  // Takes over the caller's reference to the factory, as DxgiAdapter does for its adapter.
  explicit DxgiAdapterSource(IDXGIFactory* factory) : factory_(factory) {}

  std::unique_ptr<GpuAdapter> Adapter(uint32_t index) override {
    IDXGIAdapter* adapter = nullptr;
    // EnumAdapters fails once the index is past the last adapter, and the null returned here ends
    // the search loop. Any other failure ends it in the same way.
    if (FAILED(factory_->EnumAdapters(index, &adapter)) || adapter == nullptr) return nullptr;
    return std::make_unique<DxgiAdapter>(adapter);
  }

 private:
  ComPtr<IDXGIFactory> factory_;
};

// Ends the search at index 0, so the shared two-argument function returns the description alone
// and the failure path needs no separate code to build the map.
class NoAdapters : public GpuAdapterSource {
 public:
  std::unique_ptr<GpuAdapter> Adapter(uint32_t) override { return nullptr; }
};

}  // namespace

GpuAttributes GetGpuAttributes(std::string_view description) {
  IDXGIFactory* factory = nullptr;
  const HRESULT result = CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
  if (FAILED(result) || factory == nullptr) {
    logging::Win32ErrorLogMessage(__FILE__, __LINE__, logging::LOG_ERROR,
                                  static_cast<logging::SystemErrorCode>(result))
            .stream()
        << "Failed to create DXGI factory.";
    NoAdapters none;
    return GetGpuAttributes(description, none);
  }
  // Owns the factory from here and releases it when this function returns, after the search has
  // dropped its adapters.
  DxgiAdapterSource source(factory);
  return GetGpuAttributes(description, source);
}

}  // namespace crash_reporter
