/* tallyhost.h
 *
 * The exported functions of tallyhost.dll, the telemetry recorder.
 *
 * A process initializes the recorder once with `initialize_recorder` (a log
 * source and a serialized TarnwickClientInfo), sets its session invariants
 * and global state, and then reports events by event code: instant events,
 * high-frequency counters, histogram values, summarized metrics and
 * durations. The recorder queues what it is given and turns the queue into
 * one batch of records, handed to its transport:
 *   - 60 seconds after the end of the previous timed flush (on the
 *     recorder's own thread),
 *   - in `start_new_session` and `start_new_session_overwrite_invariants`,
 *   - in `set_experiment_token` when the token is new or differs, and in
 *     `clear_experiment_token` when one is stored,
 *   - in `shutdown_recorder`.
 * A flush with nothing queued does nothing. The log-collection transport
 * uploads each batch over HTTPS before the flush returns, so the functions
 * listed above block their caller for the upload (see "Uploads" below);
 * every other function only queues or stores and returns at once. Until a
 * transport is set, batches go to the debug transport, which only prints
 * them.
 *
 * Lazy creation: a function that needs the recorder before
 * `initialize_recorder` has run creates it on the spot (logging the ERROR
 * "Accessed recorder before initialization, using registry as fallback"),
 * with the log source of the REG_DWORD value LogSource under
 * HKEY_LOCAL_MACHINE\SOFTWARE\Quenby\Pellan Games (64-bit view), or the
 * debug transport when that value is missing or not a valid log source.
 * `initialize_recorder` refuses once a recorder exists; give a lazily created
 * recorder its transport with `initialize_brindlemoor_transport`.
 *
 * Arguments:
 *   - Event codes are values of the event-code enum TarnwickEventCode
 *     (src/pellan/games/tarnwick/logging/event_codes.proto). Codes,
 *     descriptors, metric values, steps and duration ids are 64-bit; log
 *     sources, byte lengths and version codes are 32-bit.
 *   - Texts are NUL-terminated UTF-8; a null text counts as the empty string.
 *   - Serialized messages are protobuf binary bytes given as a pointer and a
 *     byte length. The message each function expects is named with it; the
 *     record schema is src/logs/proto/wireless/kestrine/pellan/tarnwick/
 *     tarnwick_records.proto (package wireless_kestrine_pellan_tarnwick), the
 *     client information src/wireless/kestrine/pellan/pellanlog/proto/
 *     (package wireless_kestrine_pellan_pellanlog). A negative length is
 *     treated like bytes that do not parse; no function reads or writes
 *     outside the memory its arguments describe.
 *   - Log sources that create a transport: 1518, 1649 and 2003.
 *
 * Logging: failures are logged at ERROR on standard error and to the
 * debugger, with the texts given below; no function throws, and none ends
 * the process on bad input. Tokens and cookies are never logged.
 *
 * Threads: every function may be called from any thread at any time,
 * concurrently with the others and with the recorder's flush thread. A
 * function that fetched the recorder completes on it even when another
 * thread replaces it with `overwrite_recorder`.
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

/* ---- Lifecycle ---------------------------------------------------------- */

/* Creates the recorder with the log-collection transport of `log_source`
 * and `client_info` (`length` bytes of a serialized TarnwickClientInfo).
 * Returns false, creating nothing, when a recorder already exists (logs
 * "Recorder was already initialized" and counts a RECORDER_INITIALIZED_TWICE
 * event on the existing one), when the bytes do not parse ("Unable to parse
 * serialized TarnwickClientInfo message") or when the log source is not one
 * of 1518, 1649, 2003 ("Unable to create transport to initialize recorder:
 * ..."). */
bool initialize_recorder(int32_t log_source, const void* client_info, int32_t length);

/* Gives the recorder (created lazily if needed) a new log-collection
 * transport for `log_source`, without client information; the previous
 * transport is destroyed. `ignored` is a legacy argument: any integer or
 * pointer, never read. With an invalid log source, logs "Unable to initialize
 * BrindlemoorTransport for log source value: N" and creates no recorder. */
void initialize_brindlemoor_transport(intptr_t ignored, int32_t log_source);

/* Installs `recorder`, a pointer to a
 * pellan::games::metricsrecorder::MetricsRecorder<RecordDetails> built with
 * this DLL's own code, as the process's recorder; null uninstalls it, so the
 * next function creates one lazily. The DLL takes no ownership: the caller
 * keeps the recorder alive for as long as any thread may still use it. The
 * recorder replaced is neither shut down nor destroyed. Always returns
 * true. */
bool overwrite_recorder(void* recorder);

/* Flushes, then starts a new session (new session id, steady start) that
 * keeps the current invariants. Blocks for the flush's upload. */
void start_new_session(void);

/* Flushes, then starts a new session with the invariants in `invariants`
 * (`length` bytes of a serialized SessionInvariants), replacing the current
 * ones. With bytes that do not parse, logs "Unable to parse serialized
 * SessionInvariants message", starts the session with the current
 * invariants and returns false. Blocks for the flush's upload. */
bool start_new_session_overwrite_invariants(const void* invariants, int32_t length);

/* Records the pending-item count and each running duration, records
 * RECORDER_SHUTDOWN, ends the flush thread and flushes a last time through
 * the transport's immediate send. Blocks for that upload. The recorder stays
 * installed and usable, but nothing flushes on a timer any more; a second
 * call queues its reports and flushes nothing. Call it before unloading the
 * DLL. */
void shutdown_recorder(void);

/* Copies the text form of the last batch built into `buffer`: at most
 * `size` - 1 characters and a terminating NUL. Writes nothing when `size` is
 * 0 or negative; the text is empty until the first batch. */
void get_last_batch_debug_string(char* buffer, int32_t size);

/* Both return 1518, the recorder's default log source. */
int32_t tarnwick_recorder_log_source(void);
int32_t tarnwick_emulator_windows_log_source(void);

/* ---- Session invariants and global state --------------------------------- */

/* Merge `length` bytes of a serialized SessionInvariants (or GlobalState)
 * into the current message, field by field as protobuf merges. Return false
 * and log "Unable to parse serialized SessionInvariants message" ("... GlobalState
 * message") when the bytes do not parse; the recorder is then not touched. */
bool merge_session_invariants(const void* invariants, int32_t length);
bool merge_global_state(const void* global_state, int32_t length);

/* Return the serialized size of the current SessionInvariants (GlobalState)
 * and copy exactly that many bytes into `buffer` when it is not null and
 * `length` is at least that size; otherwise write nothing and log at INFO.
 * Ask for the size with a null buffer, then call again with a buffer of that
 * size. If another thread merges between the two calls the size may have
 * changed: the copy never writes more than `length` bytes, and the result is
 * always the size of the message the call read. */
int64_t get_session_invariants(char* buffer, int64_t length);
int64_t get_global_state(char* buffer, int64_t length);

/* Each sets one sub-message of the session invariants from its arguments;
 * every field it names is stored (a null or empty text as the empty string)
 * and all other invariants stay. Enum arguments are given by value name,
 * case-sensitively (DiskInterfaceType, HypervisorInvariants.HypervisorType,
 * GraphicsApiType); an unknown name stores 0, and the disk interface "1394"
 * stores TYPE_1394. */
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

/* ---- Batch metadata -------------------------------------------------------- */

/* The pseudonymous cookie sent with the next upload requests. */
void set_quessel_cookie(const char* cookie);

/* Stores `length` bytes (NUL bytes allowed) as the experiment token that
 * travels with every later batch. When the token is new or differs from the
 * stored one, first flushes what is queued under the old token; blocks for
 * that upload. */
void set_experiment_token(const void* token, int32_t length);

/* When a token is stored, flushes (blocking for the upload) and clears it. */
void clear_experiment_token(void);

/* The OAuth token sent as "Authorization: Bearer <token>" with later
 * uploads, only over HTTPS to the log-collection service. Dropped silently
 * while the debug transport is in place. */
void set_oauth_token(const char* token);

/* Adds a test code sent with every later batch. */
void add_test_code(int64_t test_code);

/* ---- Instant events ---------------------------------------------------- */

/* Queue one instant event, optionally with a descriptor or a metric value.
 * The `_serialized_details` forms take `length` bytes of a serialized
 * RecordDetails; bytes that do not parse are ignored silently and the event
 * is recorded without details. The package forms record a RecordDetails
 * whose package_details hold the package name (and its version text and
 * version code). At most 30 records of one code go into one batch; the
 * recorder reports the others as a RECORDER_RATE_LIMIT_EXCEEDED count. */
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

/* ---- Counters, histograms and summarized metrics ------------------------ */

/* Add `step` (1 where none is given) to the batch's one counter of the code
 * (and descriptor). Counts saturate at the int64 limits. */
void increment_high_frequency_event(int64_t code);
void increment_high_frequency_event_step(int64_t code, int64_t step);
void increment_high_frequency_descriptor_event(int64_t code, int64_t descriptor);
void increment_high_frequency_descriptor_event_step(int64_t code, int64_t descriptor,
                                                    int64_t step);

/* Count `value` in the histogram buckets of the code (one histogram per code
 * and details). A negative value, or a code without buckets, is not
 * counted. Details as for instant events. */
void increment_histogram_metric(int64_t code, int64_t value);
void increment_histogram_metric_with_serialized_details(int64_t code, int64_t value,
                                                        const void* details, int32_t length);
void increment_histogram_metric_with_package_name(int64_t code, int64_t value,
                                                  const char* package_name);
void increment_histogram_metric_with_package_details(int64_t code, int64_t value,
                                                     const char* package_name,
                                                     const char* version_string,
                                                     int32_t version_code);

/* Add `value` to the summarized metric of the code (and details): the batch
 * carries its count, mean, variance and quantile sketch. */
void increment_summarized_metric(int64_t code, int64_t value);
void increment_summarized_metric_with_serialized_details(int64_t code, int64_t value,
                                                         const void* details, int32_t length);

/* Merges statistics computed elsewhere into the summarized metric of the
 * code: `details` (`length` bytes of a serialized RecordDetails) must carry
 * them in its `statistics` field; the rest of the details is the metric's
 * key. Returns false and logs when the bytes do not parse ("Unable to parse
 * serialized RecordDetails message"), when the statistics are missing or
 * when they are refused (a count that disagrees with the sketch's); a refused
 * merge changes nothing. */
bool merge_summarized_metric(int64_t code, const void* details, int32_t length);

/* ---- Durations ------------------------------------------------------------ */

/* Starts timing an event of `code`; returns the id to end or cancel it. */
int64_t start_duration_event(int64_t code);
/* Ends the duration `duration_event_id` and records it (into the code's
 * histogram when it has buckets). Returns false for an id that is unknown,
 * already ended or cancelled. */
bool end_duration_event(int64_t duration_event_id);
/* Forgets the duration without recording it; false for an unknown id. */
bool cancel_duration_event(int64_t duration_event_id);
/* Records a duration of `milliseconds` measured by the caller; a negative
 * length records 0. */
void add_duration_event(int64_t code, int64_t milliseconds);

/* ---- Data ------------------------------------------------------------------- */

/* ICU's UTS #46 normalization data package, built into the DLL. */
const void* uprv_getICUData_uts46(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  /* TALLYHOST_H_ */
