# The test files that drive POSIX itself, left out of the Windows build, each with the reason.
# Everything else of each module builds and runs there too (under wine64 in `make windows-test`).
set(TAPSMITH_POSIX_ONLY_TESTS
  "cli/adapter_exit_status_test.cpp|runs shell pipelines with std::system and reads wait statuses"
  "cli/cli_test.cpp|sends POSIX signals to tapsmith-cli (support/signalled_run.hpp)"
  "cli/detect_cli_test.cpp|runs shell pipelines with std::system and reads wait statuses"
  "cli/readme_examples_test.cpp|runs the README's shell examples and sends POSIX signals"
  "cli/stopped_run_test.cpp|stops tapsmith-cli with POSIX signals"
  "jam/jam_request_cli_test.cpp|spawns tapsmith-cli with posix_spawn and stops it with SIGINT, copies it by its Linux file name"
  "jam/jam_runner_fifo_test.cpp|FIFOs and device links made with POSIX calls"
  "network/detect_ending_test.cpp|stops a detect run with SIGINT through /bin/sh"
  "network/dripping_peer_test.cpp|a peer on raw POSIX sockets"
  "production/record_path_kinds_test.cpp|records written over FIFOs, sockets and device nodes"
  "production/result_files_test.cpp|runs shell pipelines with std::system and reads wait statuses"
  "production/result_log_files_test.cpp|a FIFO as the log"
  "production/result_record_test.cpp|stops tapsmith-cli with SIGINT"
  "production/sha256_file_kinds_test.cpp|FIFOs, symbolic links and folders made with POSIX calls"
  "production/station_inputs_test.cpp|a FIFO as the station's input"
  "production/station_test.cpp|POSIX signals and sockets around the station"
  "platform/child_process_test.cpp|the POSIX child helper: descriptors, signals, process groups"
  "platform/dynamic_library_test.cpp|dlopen's own flags and link map"
  "platform/stop_count_test.cpp|POSIX signals raised at the process"
  "platform/stop_signals_test.cpp|POSIX signals raised at the process"
  "sim_adapter/named_file_readers_test.cpp|FIFOs as the chain and trace files"
  "sim_server/remote_bitbang_session_test.cpp|a session over a POSIX pipe"
  "sim_server/remote_link_test.cpp|a peer on raw POSIX sockets"
  "sim_server/serve_until_stopped_test.cpp|stops the server with POSIX signals")

# Single tests of a module that hold to POSIX's behaviour, left out of the Windows build's run
# (gtest_discover_tests TEST_FILTER): "module|pattern|reason".
set(TAPSMITH_POSIX_ONLY_CASES
  "settings|SettingsWrite.a_full_disk_fails_the_save_with_its_message|fills the disk through a link to /dev/full"
  "settings|Settings.round_trip_keeps_values_and_other_lines|removes a file it still holds open, which Windows forbids"
  "svf_player|FilesThatFail.*|/dev/full, a symbolic link, and POSIX's words for a folder opened to write"
  "svf_player|BinaryBytes.the_statement_with_the_binary_token_does_nothing_in_the_execute_pass|removes the trace the simulated adapter still holds open"
  "jtag_io|LinkLostPositions.*|removes the trace the simulated adapter still holds open"
  "jtag_io|AdapterReportLines.*|replaces a driver library while it is loaded, which Windows forbids"
  "jtag_io|AdapterLoader.bad_library_files_give_a_clear_message_and_no_connection|spoils the ELF note inside the library (PeVersion tests the resource's faults)"
  "sim_adapter|SimConfig.the_library_reads_the_file_beside_it_or_in_the_users_folder_unless_tapsmith_sim_names_one|the user's folder of XDG_CONFIG_HOME (Windows: %APPDATA%)"
  "driver_kit|ConfigFile.is_looked_for_in_the_environment_the_user_and_system_folders_then_beside_the_library|the user's and system folders of POSIX (Windows: %APPDATA%)"
  "driver_kit|VcdFile.jtag_error_message_right_after_jtag_set_vcd_names_a_file_it_could_not_create|POSIX's words for a folder opened to write"
  "cli|NullDriver.*|copies tapsmith-cli by its Linux file name beside the benchmarks' library"
  "cli|FlagLists.*|the bash completion and the man page"
  "cli|CliFilesThatFail.*|/dev/full, /proc/self/mem and POSIX's words for a folder opened to write"
  "cli|FileFormatCli.an_xsvf_file_read_as_svf_is_one_error_line_a_pass_and_no_raw_byte|converts with the Python script on Linux paths"
  "cli|CliAdapterReport.*|copies tapsmith-cli by its Linux file name"
  "jam|JamRun.unreadable_output_files_are_named_in_one_message_and_the_report_keeps_its_lines|POSIX's words for a folder opened to read"
  "differential|*|compares with OpenOCD and converts with Python, on Linux paths")
