/* The C interface of a JAM/STAPL player library: the entry point every player has, and an
 * optional second one that takes the whole request of a run. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library file's name: the program looks for it beside its executable, then in
 * lib/tapsmith/ of the executable's tree, and loads it by its full path. */
#ifndef TAPSMITH_JAM_PLAYER_FILE_NAME
#define TAPSMITH_JAM_PLAYER_FILE_NAME "JAMPlayer.so"
#endif
#define TAPSMITH_JAM_PLAYER_ENTRY_NAME "JAMPlayer"

/* Every text buffer handed to the player holds 201 bytes: at most 200 characters and the
 * terminating zero byte. */
#define TAPSMITH_JAM_PLAYER_BUFFER_SIZE 201

/* Plays `action_name` of the JAM/STAPL file `jam_path`.
 *
 * port_char    '0' + the adapter port index, so '0'..'9' and ':'..'?' for ports 0..15.
 * speed_index  the TCK list index + 1: 1 "6 Mhz." .. 8 "1 Khz.".
 * jam_path     the JAM file's path as the operator named it (absolute or relative to the
 *              current folder).
 * out_path     where the player writes what it did; err_path where it writes any problem.
 *              Both lie beside the JAM file. The caller reads the two names from these
 *              buffers again after the call, so a player may change them in place.
 * action_name  the action to carry out.
 * one          always 1.
 *
 * The four texts are NUL-terminated within buffers of TAPSMITH_JAM_PLAYER_BUFFER_SIZE bytes
 * that the caller owns and that stay valid for the call only. The call blocks until the player
 * has finished; afterwards both files should exist. The result belongs to the player (the
 * runner ignores it). C calling convention, no exceptions across the call.
 *
 * The three numbers are `int`; the four buffer addresses are pointer-sized. */
typedef int (*JamPlayerEntry)(int port_char, int speed_index, char* jam_path, char* out_path, char* err_path,
                              char* action_name, int one);

#ifndef TAPSMITH_JAM_PLAYER_API
#define TAPSMITH_JAM_PLAYER_API __attribute__((visibility("default")))
#endif

TAPSMITH_JAM_PLAYER_API int JAMPlayer(int port_char, int speed_index, char* jam_path, char* out_path, char* err_path,
                                      char* action_name, int one);

/* ---- The second entry point ------------------------------------------------------------
 *
 * A player that has it is handed the whole run in one request: the driver library and its
 * connection, the chain options, the initialisation list, the procedures switched on or off,
 * and callbacks for the output lines, the progress and the Abort poll. The runner calls it when
 * the library exports it and the first entry point otherwise; the .out and .err files are
 * written and read back exactly as for the first one. */
#define TAPSMITH_JAM_PLAYER_REQUEST_ENTRY_NAME "JAMPlayerRequest"

/* The request's layout version; a player refuses (returns TAPSMITH_JAM_REQUEST_REFUSED) a
 * request whose version it does not know or whose struct_size is smaller than its own. */
#define TAPSMITH_JAM_REQUEST_VERSION 1

/* Which of the player's two files an output line belongs to. */
#define TAPSMITH_JAM_LINE_OUT 0
#define TAPSMITH_JAM_LINE_ERR 1

/* How the run ended, in TapsmithJamResult.outcome. */
#define TAPSMITH_JAM_OUTCOME_EXITED 0        /* EXIT or the end of the action: exit_code holds the code */
#define TAPSMITH_JAM_OUTCOME_ABORTED 1       /* the Abort poll said stop */
#define TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR 2 /* an error of the program while it ran (.err says which) */
#define TAPSMITH_JAM_OUTCOME_FILE_ERROR 3    /* the file could not be read, parsed, or is of a refused kind */
#define TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR 4 /* the adapter, the driver library or the chain failed */
#define TAPSMITH_JAM_OUTCOME_BAD_REQUEST 5   /* an unknown action, procedure or initialisation name */

/* The file's CRC statement, in TapsmithJamResult.crc. */
#define TAPSMITH_JAM_CRC_NONE 0 /* the file carries none */
#define TAPSMITH_JAM_CRC_MATCHED 1
#define TAPSMITH_JAM_CRC_MISMATCHED 2

/* The entry point's own result. */
#define TAPSMITH_JAM_REQUEST_DONE 0    /* the run happened; the result says how it ended */
#define TAPSMITH_JAM_REQUEST_REFUSED 1 /* the request was not understood: nothing was done */

typedef struct TapsmithJamRequest {
    uint32_t version;     /* TAPSMITH_JAM_REQUEST_VERSION */
    uint32_t struct_size; /* sizeof(TapsmithJamRequest) as the caller built it */

    /* The program: as for the first entry point, NUL-terminated, owned by the caller. */
    const char* jam_path;
    const char* out_path;
    const char* err_path;
    const char* action; /* "" for none: a Jam 1.x file runs from its top */

    /* The connection. driver_library is the full path of the driver library to load;
     * device_kind the connection kind handed to init_jtag_controller (the device table's);
     * port 0..15; speed_code the TCK list position + 1 (0: the driver's own speed); target
     * the Network Target text ("" for none). */
    const char* driver_library;
    const char* device_name;
    uint32_t device_kind;
    uint32_t port;
    uint32_t speed_code;
    const char* target;
    const char* signal_dump_path; /* "" for none: the VCD file the driver writes */

    /* The chain: chain the --chain description ("" for none: the chain is read), tap the
     * --tap choice ("" for none), preflight non-zero to check the chain before playing. */
    const char* chain;
    const char* tap;
    uint32_t preflight;

    /* The initialisation list ("NAME=VALUE" texts) and the procedures switched on (OPTIONAL)
     * and off (RECOMMENDED). Arrays of count NUL-terminated texts. */
    const char* const* defines;
    size_t define_count;
    const char* const* enable;
    size_t enable_count;
    const char* const* disable;
    size_t disable_count;

    /* Callbacks, each optional (null: not called), all called on the caller's thread during
     * the call, with `context` as their first argument. Texts are valid for the call only.
     *   on_line      each line as it is written to the .out (TAPSMITH_JAM_LINE_OUT) or the
     *                .err file (TAPSMITH_JAM_LINE_ERR), without its line end;
     *   on_progress  0..100: EXPORT "PERCENT_DONE" when the file gives it, else the position
     *                reached in the file;
     *   on_export    each EXPORT as key and value text (hex for Boolean arrays, decimal for
     *                integers);
     *   should_abort polled between statements and during long waits; non-zero ends the run
     *                as aborted. */
    void* context;
    void (*on_line)(void* context, int which, const char* line, size_t length);
    void (*on_progress)(void* context, uint32_t percent);
    void (*on_export)(void* context, const char* key, const char* value);
    int (*should_abort)(void* context);
} TapsmithJamRequest;

typedef struct TapsmithJamResult {
    uint32_t struct_size; /* sizeof(TapsmithJamResult) as the caller built it */
    uint32_t outcome;     /* TAPSMITH_JAM_OUTCOME_... */
    int32_t exit_code;    /* the file's exit code (EXITED; 0 otherwise unless the file set one) */
    uint32_t crc;         /* TAPSMITH_JAM_CRC_... */
    uint32_t error_line;  /* the file's line of the error, 0 for none */
    char exit_label[TAPSMITH_JAM_PLAYER_BUFFER_SIZE]; /* "Success", ...; "" for a code of the file's own */
    char message[TAPSMITH_JAM_PLAYER_BUFFER_SIZE];    /* the error, "" for none */
} TapsmithJamResult;

typedef int (*JamPlayerRequestEntry)(const TapsmithJamRequest* request, TapsmithJamResult* result);

TAPSMITH_JAM_PLAYER_API int JAMPlayerRequest(const TapsmithJamRequest* request, TapsmithJamResult* result);

#ifdef __cplusplus
}
#endif
