/* faultcatch.h
 *
 * The exported functions of Faultcatch.dll, the crash-reporting client.
 *
 * Register once per process with `register_crash_handler` (or
 * `register_crash_handler_with_version`), which starts the crash handler
 * program tumbrex_handler.exe, or attach to a handler program that another
 * process started with `attach_existing_crash_handler_with_version`. From
 * then on a crash of the process is written as a report by the handler
 * program; the functions below keep what goes into reports current.
 *
 * Texts: narrow strings are UTF-8 and NUL-terminated; only
 * `register_crash_handler` takes wide (UTF-16) strings. Where a text is
 * documented as optional, a null pointer counts as the empty string.
 *
 * Logging: the library writes nothing until the first registration, which
 * turns its log lines to standard error ("[pid:tid:date,time:SEVERITY
 * file:line] text"); `redirect_stderr` can send them to a file. Each
 * function that needs a registration logs one ERROR line naming itself (for
 * example "update_annotation: Crash handler is not initialized.") and
 * returns false, 0 or nothing when none happened yet.
 *
 * Threads: any thread may call any function. All functions except the
 * three registrations, `redirect_stderr`, the crash triggers and the WER
 * callbacks are serialized by one process-wide lock; the registrations
 * start or attach to the handler program outside it, and overlapping
 * registrations are not coordinated. No function may be called from
 * DllMain of any module (the loader lock is held there).
 *
 * Exceptions: an exception that escapes a function's body is reported on
 * standard error as "Faultcatch: exception in <function>[: <message>]" and
 * rethrown.
 */

#ifndef FAULTCATCH_H_
#define FAULTCATCH_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registration. */

/* Creates the crash handler of the process (the first registration only:
 * later ones reuse it with its first product, version, annotations and
 * data directory) and starts the handler program at `handler_path`, waiting
 * until it answers. The data directory is
 * %LocalAppData%\Quenby\<product>\Faultcatch (the temporary directory in
 * place of %LocalAppData% when the shell cannot name it; "Unknown" for an
 * empty product), and the crash-report database its subdirectory Tumbrex,
 * in which uploads are turned on. `product`, `version` (empty: "debug") and
 * `product_id` are optional; "ver" and "prod" annotations carry the version
 * and the product id. `keys` and `values` hold `count` annotation pairs (a
 * later pair replaces an earlier one with the same key); a pair with a null
 * or ill-formed key or value is skipped with a WARNING, as is every pair
 * when either array is null. `attachments` holds `attachment_count` paths of
 * files attached to every report; null entries (or a null array) are
 * skipped with a WARNING. Returns false when the database cannot be opened,
 * `handler_path` is null, or the handler program does not start; the crash
 * handler stays created either way. The caller keeps ownership of every
 * argument. */
bool register_crash_handler(const wchar_t* product, const wchar_t* version,
                            const wchar_t* product_id, const wchar_t* handler_path,
                            const wchar_t** keys, const wchar_t** values, uint32_t count,
                            const wchar_t** attachments, uint32_t attachment_count);
/* As register_crash_handler for product id "Tarnwick", no annotations and
 * no attachments, with tumbrex_handler.exe from the directory of
 * Faultcatch.dll. `product` and `version` are optional. */
bool register_crash_handler_with_version(const char* product, const char* version);
/* Creates the crash handler as register_crash_handler_with_version does,
 * then registers the process with the handler program serving `pipe_name`
 * (a local pipe name, \\.\pipe\...) instead of starting one. Opens no
 * database. False when the registration fails. */
bool attach_existing_crash_handler_with_version(const char* pipe_name, const char* product,
                                                const char* version);
/* Registers `dll_path` (the path of Faultcatch.dll) as the Windows Error
 * Reporting runtime-exception module of the process, so crashes that never
 * reach the process's own filters are still handled. False without a
 * registration, before the handler program was started or attached ("not
 * connected"), for a null or ill-formed path, or when WER refuses. */
bool register_wer_module(const char* dll_path);

/* Results copied into caller buffers. Each copies at most size - 1 bytes
 * and a NUL, logging an ERROR "Truncating string: ..." when the value does
 * not fit, and does nothing at all for a null buffer or size 0. */

/* The handler program's pipe name (empty before a start or attach). */
void get_ipc_pipe_name(char* buffer, uint32_t size);
/* get_ipc_pipe_name with a buffer of 261 bytes. */
void get_ipc_pipename(char* buffer);
/* The client identifier of the crash-report database, as 36 lower-case
 * characters (8-4-4-4-12 hexadecimal); empty when the database or its
 * settings cannot be read. Never creates the database. */
void get_client_id(char* buffer, uint32_t size);

/* Annotations and other crash-time facts. */

/* Sets the run-time annotation `key` to `value` (both optional; an empty
 * value keeps the key with an empty value). At most 64 keys; keys and
 * values are cut to 255 bytes. */
void update_annotation(const char* key, const char* value);
/* Replaces the "exception_info" annotation with `text` (optional), cut to
 * 16384 bytes. */
void update_stack_traces(const char* text);
/* Stores `description` (optional) as the annotation "gpu_pixflume_desc"
 * and, for the first graphics adapter whose name occurs in it, "gpu_desc",
 * "gpu_vendor_id", "gpu_device_id", "gpu_vram", "gpu_sys_ram_dedicated",
 * "gpu_sys_ram_shared" and "gpu_driver_version" (a.b.c.d, or "unknown").
 * Keys a later call does not produce keep their values. */
void set_gpu_description(const char* description);
/* Copies the annotations (registration annotations with the run-time ones
 * over them) into two arrays of `*keys_out` and `*values_out` entries at
 * the same index, and returns their number. The caller owns both arrays
 * and every string in them and frees each with CoTaskMemFree; two arrays
 * are allocated even for 0 entries when both pointers are non-null. With a
 * null pointer (the other output is set to null) or when memory runs out
 * (both set to null, nothing left allocated, an ERROR logged) returns 0. */
uint32_t get_annotations(char*** keys_out, char*** values_out);
/* Adds or removes a memory range (up to 64) that every dump includes; `base`
 * is never dereferenced. False when the list is full, or for a removal, the
 * range was not added. */
bool add_memory_range(const char* base, size_t size);
bool remove_memory_range(const char* base, size_t size);

/* Reports. */

/* Asks the handler program for a dump of the running process with the
 * caller's state, and waits until it is written. Logs an ERROR and returns
 * when the handler program was never started ("not connected") or failed
 * to start. */
void send_simulated_crash_report(void);
/* Lists every report of the database in the log and writes, through each
 * non-null pointer, the number of pending reports not uploaded, of
 * completed reports uploaded, and of completed reports skipped. False
 * (nothing written) without a registration or when the database cannot be
 * read; never creates the database. */
bool dump_status(int32_t* pending, int32_t* uploaded, int32_t* skipped);

/* Appends the library's standard error (its log lines included) to
 * <product directory>\<file_name>, the product directory being
 * %LocalAppData%\Quenby\<product> as at registration (`product` optional;
 * an empty one names %LocalAppData%\Quenby itself). Needs no registration.
 * False for a null or ill-formed file name or when the file cannot be
 * opened. */
bool redirect_stderr(const char* product, const char* file_name);

/* Crash triggers, for testing crash handling. */

/* Executes an invalid instruction; never returns. */
void trigger_ud2_crash(void);
/* Executes a breakpoint; returns when a debugger resumes the process. */
void trigger_debugbreak(void);

/* Windows Error Reporting runtime-exception callbacks, called by WER in its
 * own process for a crashed process that registered the DLL. The first
 * takes the crash (the handler program dumps it and the crashed process is
 * ended; returns E_FAIL with *ownership_claimed TRUE) or leaves it to WER
 * (S_OK, FALSE). The other two do nothing and return E_FAIL. */
long OutOfProcessExceptionEventCallback(void* context, const void* exception_information,
                                        int* ownership_claimed, wchar_t* event_name,
                                        uint32_t* event_name_size, uint32_t* signature_count);
long OutOfProcessExceptionEventSignatureCallback(void* context,
                                                 const void* exception_information,
                                                 uint32_t index, wchar_t* name,
                                                 uint32_t* name_size, wchar_t* value,
                                                 uint32_t* value_size);
long OutOfProcessExceptionEventDebuggerLaunchCallback(void* context,
                                                      const void* exception_information,
                                                      int* is_custom_debugger,
                                                      wchar_t* debugger_launch,
                                                      uint32_t* debugger_launch_size,
                                                      int* is_debugger_autolaunch);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif /* FAULTCATCH_H_ */
