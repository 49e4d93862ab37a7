/* tallyhost.h
 *
 * The exported functions of tallyhost.dll, the telemetry recorder.
 *
 * Initialize once with `initialize_recorder` (a log source and a serialized
 * TarnwickClientInfo); then report events by event code. A function that
 * records before initialization creates the recorder on the spot, with the
 * log source of the registry value LogSource under
 * HKEY_LOCAL_MACHINE\SOFTWARE\Quenby\Pellan Games.
 *
 * Event codes, descriptors, metric values, steps and duration ids are 64-bit;
 * log sources, byte lengths and version codes are 32-bit. Texts are
 * NUL-terminated and a null text counts as the empty string. Serialized
 * messages are protobuf bytes given as a pointer and a length; bytes that do
 * not parse are refused (or, for event details, the event is recorded
 * without them). Every function may be called from any thread.
 *
 * Uploads and their bounds. Once a log-collection transport is set, the
 * recorder's flush every 60 seconds and the functions that flush
 * (start_new_session, start_new_session_overwrite_invariants,
 * set_experiment_token with a new token, clear_experiment_token and
 * shutdown_recorder) upload over HTTPS to the configured host, on the
 * calling thread:
 *   - One upload gives up after 30 seconds however the server behaves
 *     (silent, trickling, announcing a huge reply); its events are kept and
 *     an answer that comes later is ignored.
 *   - A flush waits at most 30 seconds for an upload that another thread
 *     runs, then makes its own: a flushing function returns within 60
 *     seconds (30 when no other upload runs). A flush of more than 31 MiB
 *     goes out in parts, each part one such upload.
 *   - shutdown_recorder lets a timed flush in progress end, then makes the
 *     final upload: it returns within 2 minutes, within 30 seconds when no
 *     other upload runs. What it cannot deliver is counted in one ERROR
 *     line; it stays in memory only.
 *   - A reply body over 1 MiB fails the upload.
 *   - A request body never exceeds 32 MiB: stored batches go out over as
 *     many uploads as that takes, and an event too large for any upload is
 *     dropped alone, with an ERROR line that counts such drops.
 *   - Redirects are never followed: a 3xx reply is a failed upload. The
 *     OAuth token and the cookie go to the configured host only.
 * A failed upload keeps its events for the next one. Once the recorder
 * exists the DLL stays loaded, so FreeLibrary without shutdown_recorder
 * leaves its threads safe.
 */

#ifndef TALLYHOST_H_
#define TALLYHOST_H_

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lifecycle. */
bool initialize_recorder(int32_t log_source, const void* client_info, int32_t length);
void initialize_brindlemoor_transport(intptr_t ignored, int32_t log_source);
/* Installs `recorder` (a MetricsRecorder of RecordDetails; null uninstalls).
 * Always returns true. */
bool overwrite_recorder(void* recorder);
void start_new_session(void);
bool start_new_session_overwrite_invariants(const void* invariants, int32_t length);
void shutdown_recorder(void);
/* Copies the text of the last batch, always NUL-terminated when size > 0. */
void get_last_batch_debug_string(char* buffer, int32_t size);
int32_t tarnwick_recorder_log_source(void);
int32_t tarnwick_emulator_windows_log_source(void);

/* Session invariants and global state. The getters return the serialized
 * size and copy the bytes only when the buffer is not null and holds them. */
bool merge_session_invariants(const void* invariants, int32_t length);
bool merge_global_state(const void* global_state, int32_t length);
int64_t get_session_invariants(char* buffer, int64_t length);
int64_t get_global_state(char* buffer, int64_t length);
void set_os_invariants(const char* os_version, const char* os_build);
void set_release_invariants(const char* app_version);
void set_cpu_invariants(const char* cpu_manufacturer, const char* cpu_version, int32_t num_cores,
                        int32_t num_logical_processors, int32_t thread_count);
void set_gpu_invariants(const char* gpu_name, int64_t gpu_adapter_ram_bytes,
                        const char* gpu_driver_version);
void set_disk_invariants(const char* interface_type, int64_t disk_size_bytes);
void set_memory_invariants(int64_t memory_size_bytes, int32_t clock_speed, const char* part_num);
void set_locale_invariants(const char* country_code, const char* language_code);
void set_hypervisor_invariants(const char* hypervisor_type, const char* version);
void set_graphics_invariants(const char* backend_api_type);
void set_motherboard_invariants(const char* manufacturer, const char* product);

/* Batch metadata. */
void set_quessel_cookie(const char* cookie);
void set_experiment_token(const void* token, int32_t length);
void clear_experiment_token(void);
void set_oauth_token(const char* token);
void add_test_code(int64_t test_code);

/* Instant events. */
void add_instant_event(int64_t code);
void add_instant_event_with_descriptor(int64_t code, int64_t descriptor);
void add_instant_event_with_metric(int64_t code, int64_t metric);
void add_instant_event_with_serialized_details(int64_t code, const void* details, int32_t length);
void add_instant_event_with_descriptor_and_serialized_details(int64_t code, int64_t descriptor,
                                                              const void* details,
                                                              int32_t length);
void add_instant_event_with_metric_and_serialized_details(int64_t code, int64_t metric,
                                                          const void* details, int32_t length);
void add_instant_event_with_package_name(int64_t code, const char* package_name);
void add_instant_event_with_package_details(int64_t code, const char* package_name,
                                            const char* version_string, int32_t version_code);
void add_instant_event_with_descriptor_and_package_name(int64_t code, int64_t descriptor,
                                                        const char* package_name);
void add_instant_event_with_descriptor_and_package_details(int64_t code, int64_t descriptor,
                                                           const char* package_name,
                                                           const char* version_string,
                                                           int32_t version_code);
void add_instant_event_with_metric_and_package_name(int64_t code, int64_t metric,
                                                    const char* package_name);
void add_instant_event_with_metric_and_package_details(int64_t code, int64_t metric,
                                                       const char* package_name,
                                                       const char* version_string,
                                                       int32_t version_code);

/* Counters, histograms and summarized metrics. */
void increment_high_frequency_event(int64_t code);
void increment_high_frequency_event_step(int64_t code, int64_t step);
void increment_high_frequency_descriptor_event(int64_t code, int64_t descriptor);
void increment_high_frequency_descriptor_event_step(int64_t code, int64_t descriptor,
                                                    int64_t step);
void increment_histogram_metric(int64_t code, int64_t value);
void increment_histogram_metric_with_serialized_details(int64_t code, int64_t value,
                                                        const void* details, int32_t length);
void increment_histogram_metric_with_package_name(int64_t code, int64_t value,
                                                  const char* package_name);
void increment_histogram_metric_with_package_details(int64_t code, int64_t value,
                                                     const char* package_name,
                                                     const char* version_string,
                                                     int32_t version_code);
void increment_summarized_metric(int64_t code, int64_t value);
void increment_summarized_metric_with_serialized_details(int64_t code, int64_t value,
                                                         const void* details, int32_t length);
/* Merges statistics computed elsewhere: `details` must carry them. */
bool merge_summarized_metric(int64_t code, const void* details, int32_t length);

/* Durations. */
int64_t start_duration_event(int64_t code);
bool end_duration_event(int64_t duration_event_id);
bool cancel_duration_event(int64_t duration_event_id);
void add_duration_event(int64_t code, int64_t milliseconds);

/* ICU's UTS #46 normalization data package, built into the DLL. */
const void* uprv_getICUData_uts46(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  /* TALLYHOST_H_ */
