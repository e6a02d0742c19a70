/* The C interface of a JAM/STAPL player library: the one entry point the runner calls. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The library file's name: the program looks for it beside its executable, then in
 * lib/tapsmith/ of the executable's tree, and loads it by its full path. */
#define TAPSMITH_JAM_PLAYER_FILE_NAME "JAMPlayer.so"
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

#ifdef __cplusplus
}
#endif
