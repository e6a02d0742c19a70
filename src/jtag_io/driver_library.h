/* driver_library.h: the C interface that a JTAG adapter's driver library implements. */
#pragma once

/*
 * A driver library is a shared library (cvxlink.so for the Corvex adapter, cvxlink2.so for
 * Corvex2) that Tapsmith loads at run time from its own folder. Its file carries its version in
 * a freedesktop package-metadata ELF note (section .note.package, owner "FDO", type 0xcafe1a7e,
 * JSON with "version": "2.0.0.1"); Corvex libraries need at least 2.0.0.1, Corvex2 libraries
 * at least 2.0.0.0. A library without that note is refused.
 *
 * Conventions for every entry point:
 * - C linkage and the platform's C calling convention; names exactly as declared here.
 * - All calls come from one thread, one at a time, between init_jtag_controller and the
 *   unloading of the library. Nothing is called before init_jtag_controller but
 *   jtag_set_target and jtag_set_vcd, and nothing after jtag_unload.
 * - Counts are bits, that is TCK cycles. A bit vector is the caller's byte buffer, eight bits to
 *   a byte, the first bit shifted being bit 0 of byte 0; it holds at least count bits and stays
 *   the caller's. A null send buffer means "no data" (the library chooses the TDI level); a null
 *   capture buffer means the TDO bits are not wanted. A capture writes only the count bits it
 *   covers and leaves the other bits of its last byte as they were.
 * - A state is an adapter state code (TAPSMITH_STATE_... in jtag_vocabulary.h): 0 Test-Logic-Reset,
 *   1 Run-Test/Idle, 2 Pause-DR, 3 Pause-IR, 4 Shift-DR (SCAN-DR), 5 Shift-IR (SCAN-IR),
 *   6 undefined.
 * - A scan kind (TAPSMITH_SCAN_... in jtag_vocabulary.h) is 0 (instruction register), 1 (data register) or 2
 *   (the last part of a scan whose shift state was entered by state_move to 4 or 5 and
 *   continued by scan_only).
 * - Tapsmith hands no call more than TAPSMITH_SCAN_PIECE_BITS (10240) bits of a scan: a longer
 *   data part, and in Full SVF a longer header or trailer part, comes in pieces, each continued
 *   by scan_only.
 * - Results are ignored except those of jtag_io_error and jtag_error_message.
 *
 * Tapsmith binds all twelve required entry points at each connection and refuses a library that
 * lacks any of them. jtag_error_message, jtag_unload, jtag_set_frequency, jtag_set_target,
 * jtag_set_vcd, jtag_flush and jtag_tck_ceiling_hz are optional: a library without them is
 * accepted, and Tapsmith then does without.
 */

#include <stdint.h>

#include "jtag_vocabulary.h"

#if defined(__GNUC__)
#define TAPSMITH_DRIVER_EXPORT __attribute__((visibility("default")))
#else
#define TAPSMITH_DRIVER_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The first call of each connection: open the adapter on `port` (0 to 15 for "USB 0" to
 * "USB 15", 255 when the operator chose none) at TCK speed code `speed_code` (1 "6 Mhz." to
 * 8 "1 Khz.", 0 when none was chosen). A library that cannot reach the adapter reports it
 * through jtag_io_error, not through a result. */
TAPSMITH_DRIVER_EXPORT void init_jtag_controller(uint8_t port, uint16_t speed_code);
typedef void (*TapsmithInitJtagControllerFn)(uint8_t port, uint16_t speed_code);

/* The second call of each connection: the adapter model's configuration flags, 256 for Corvex
 * and 768 for Corvex2. */
TAPSMITH_DRIVER_EXPORT void jtag_driver_configuration(uint32_t flags);
typedef void (*TapsmithJtagDriverConfigurationFn)(uint32_t flags);

/* Tells the library which state the TAP is in without clocking it. Tapsmith calls it once per
 * connection, third, always with 6 (undefined): the library must then bring the TAP to a known
 * state by itself before its next move. */
TAPSMITH_DRIVER_EXPORT void state_jump(uint8_t state);
typedef void (*TapsmithStateJumpFn)(uint8_t state);

/* Moves the TAP to `state`; the TAP is in that state on return. With 6 the library decides. */
TAPSMITH_DRIVER_EXPORT void state_move(uint8_t state);
typedef void (*TapsmithStateMoveFn)(uint8_t state);

/* Clocks `count` cycles without leaving the current state, shifting `send` out on TDI and,
 * when `capture` is not null, storing the TDO bits in it. Both null: bare TCK pulses (the
 * RUNTEST wait in Run-Test/Idle). */
TAPSMITH_DRIVER_EXPORT void scan_only(uint16_t count, const uint8_t* send, uint8_t* capture);
typedef void (*TapsmithScanOnlyFn)(uint16_t count, const uint8_t* send, uint8_t* capture);

/* Kinds 0 and 1 first enter Shift-IR or Shift-DR; kind 2 continues the shift state it is in.
 * Shifts `count` bits of `send`, the last one leaving the shift state, then moves the TAP to
 * `state`. Nothing is captured. */
TAPSMITH_DRIVER_EXPORT void scan_out(uint8_t kind, uint16_t count, const uint8_t* send, uint8_t state);
typedef void (*TapsmithScanOutFn)(uint8_t kind, uint16_t count, const uint8_t* send, uint8_t state);

/* As scan_out, and the `count` TDO bits are in `capture` on return. */
TAPSMITH_DRIVER_EXPORT void scan_io(uint8_t kind, uint32_t count, const uint8_t* send, uint8_t* capture, uint8_t state);
typedef void (*TapsmithScanIoFn)(uint8_t kind, uint32_t count, const uint8_t* send, uint8_t* capture, uint8_t state);

/* Drives the TRST line: 1 active, 0 released. */
TAPSMITH_DRIVER_EXPORT void jtag_trst(uint8_t level);
typedef void (*TapsmithJtagTrstFn)(uint8_t level);

/* Nonzero once the link to the adapter is lost (or was never made); 0 while it works, and only
 * once the adapter has carried out every call made so far: a library that sends without waiting
 * for an answer makes sure of that first (a network library waits for one answer), so that a
 * link lost before the last cycles of a pass is not taken for a finished pass (a library that
 * has jtag_flush answers for the work it has sent: Tapsmith calls jtag_flush first where that
 * matters). Tapsmith asks after every statement, and after every scan whose captured bits it
 * compares (a scan of a lost link is not compared), and drops the connection on nonzero. */
TAPSMITH_DRIVER_EXPORT uint32_t jtag_io_error(void);
typedef uint32_t (*TapsmithJtagIoErrorFn)(void);

/* Changes the TCK speed code (as init_jtag_controller takes it). Bound at each connection;
 * called only in Full SVF: for a FREQUENCY statement when the library has no
 * jtag_set_frequency, and to go back to the operator's TCK (a FREQUENCY without a value, and
 * the start of a pass after a FREQUENCY changed it). */
TAPSMITH_DRIVER_EXPORT void jtag_speed(uint16_t speed_code);
typedef void (*TapsmithJtagSpeedFn)(uint16_t speed_code);

/* Bound at each connection, never called by Tapsmith: the TAP's current state code, the
 * adapter's input lines. */
TAPSMITH_DRIVER_EXPORT uint8_t get_state(void);
typedef uint8_t (*TapsmithGetStateFn)(void);
TAPSMITH_DRIVER_EXPORT uint32_t read_inputs(void);
typedef uint32_t (*TapsmithReadInputsFn)(void);

/* Optional. Why jtag_io_error answers nonzero, as one line for the operator, or null or an
 * empty text when there is nothing to say. Called after jtag_io_error returned nonzero and
 * before the library is unloaded; the text stays the library's and is valid until its next
 * call. Tapsmith shows at most the first 1024 characters.
 * Also called right after jtag_set_vcd with a path (no other call between): then it says why
 * that file could not be written, naming it ("/ro/board.vcd: Permission denied"), and null or
 * an empty text means that the file opened. Tapsmith puts the text in the report as a note. */
TAPSMITH_DRIVER_EXPORT const char* jtag_error_message(void);
typedef const char* (*TapsmithJtagErrorMessageFn)(void);

/* Optional. The last call before Tapsmith releases the library, made once for every library
 * whose init_jtag_controller was called (a library refused before that gets no call at all):
 * the point to close the adapter's device or socket and any file the library writes. */
TAPSMITH_DRIVER_EXPORT void jtag_unload(void);
typedef void (*TapsmithJtagUnloadFn)(void);

/* Optional. Sets TCK to `hz` hertz (not 0), rounded down by the library to the nearest
 * frequency it can make; it stays in force until the next jtag_set_frequency or jtag_speed.
 * Called during a connection, after jtag_driver_configuration. Without it Tapsmith calls
 * jtag_speed with the fastest speed code whose TCK is not above `hz`. */
TAPSMITH_DRIVER_EXPORT void jtag_set_frequency(uint32_t hz);
typedef void (*TapsmithJtagSetFrequencyFn)(uint32_t hz);

/* Optional. The target a network driver connects to, as the operator wrote it (for example
 * "xvc:127.0.0.1:2542"): a null-terminated text that stays the caller's; the library copies what
 * it needs. Called before init_jtag_controller, which then connects to it; a library that has no
 * use for a target ignores it. */
TAPSMITH_DRIVER_EXPORT void jtag_set_target(const char* text);
typedef void (*TapsmithJtagSetTargetFn)(const char* text);

/* Optional. From now on the library writes every TCK cycle it clocks to the Value Change Dump
 * file `path` (created afresh; TCK, TMS, TDI, TDO and the TAP state), as it goes; null stops it
 * and closes the file, as does jtag_unload. May be called before init_jtag_controller. A file
 * that cannot be written is not an error of the link: the library writes nothing, and says why
 * through jtag_error_message when that is asked next. */
TAPSMITH_DRIVER_EXPORT void jtag_set_vcd(const char* path);
typedef void (*TapsmithJtagSetVcdFn)(const char* path);

/* Optional. A library that has it may hold the TCK work of earlier calls in its buffer and send
 * it later, in larger transfers; jtag_flush sends whatever is held and returns once all of it
 * has happened on the wire (a library that sends without waiting waits for the adapter now).
 * Every call that returns captured bits (scan_io, scan_only with a capture buffer) and
 * jtag_unload flush first. jtag_io_error then answers for what was sent and sends nothing, so
 * that the check after every statement costs no transfer: a link lost while work was held is
 * told at the first check after the transfer that found it. Nothing else changes: the cycles
 * reach the TAP in the order and with the TMS and TDI of the calls. Tapsmith calls it before
 * every wait on its own clock (microsecond waits, the rest of a RUNTEST by time, a pause
 * between tries), before it asks the operator a question or shows a prompt, at the end of a
 * pass (then jtag_io_error) and when the operator aborts. A library without it must carry out
 * each call before it returns, as before. */
TAPSMITH_DRIVER_EXPORT void jtag_flush(void);
typedef void (*TapsmithJtagFlushFn)(void);

/* Optional. The highest TCK, in hertz, at which the adapter can clock with its TCK as it stands
 * (set by the last jtag_speed or jtag_set_frequency), its clock's tolerance allowed for: `count`
 * bare TCK pulses (scan_only with neither vector) then take at least count / that many seconds
 * on the wire, however the adapter is fed. 0 when that is not known (a TCK set by the far side
 * of a network link, a probe that may clock faster than asked). Asked during a connection, before
 * a wait of a time that Tapsmith may then clock as pulses in the wait's state, so that the wait
 * streams with the work around it instead of waiting on Tapsmith's own clock. A library without
 * it, or one that answers 0, gets those waits on Tapsmith's clock. */
TAPSMITH_DRIVER_EXPORT uint32_t jtag_tck_ceiling_hz(void);
typedef uint32_t (*TapsmithJtagTckCeilingHzFn)(void);

#ifdef __cplusplus
}
#endif
