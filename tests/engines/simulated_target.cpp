// The simulated chain and its recording on an engine's pins, and the engines' settings file.
#include "simulated_target.hpp"

#include <cstdlib>

#include "config_file.hpp"
#include "sim_config.hpp"

namespace tapsmith::testing {

void SimulatedTarget::open(const EngineBasics& basics) {
    close();
    chain_ = std::make_unique<sim::Chain>(basics.chain.empty() ? sim::default_chain() : basics.chain);
    if (!basics.record_file.empty()) record_ = std::fopen(basics.record_file.c_str(), "a");
    recorder_ = std::make_unique<sim::UpdateRecorder>(record_);
}

void SimulatedTarget::close() {
    if (!chain_) return;
    recorder_->finish();
    if (record_ != nullptr) std::fclose(record_);
    record_ = nullptr;
    recorder_.reset();
    chain_.reset();
}

bool SimulatedTarget::clock(bool tms, bool tdi) {
    const bool tdo = chain_->clock(tms, tdi);
    recorder_->clock(tms, tdi);
    return tdo;
}

void SimulatedTarget::set_trst(bool active) {
    chain_->set_trst(active);
    recorder_->set_trst(active);
}

bool read_engine_settings(const char* env_name, EngineBasics& basics, const ExtraSetting& extra, std::string& problem) {
    const char* named = std::getenv(env_name);
    std::string text;
    if (named == nullptr || *named == '\0') return true;
    if (!driver_kit::read_config_file(named, text, problem)) return false;
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        const auto n = driver_kit::parse_number(value);
        if (key == "chain") {
            std::string chain_text;
            sim::SimConfig chain;
            const std::string path(value);
            std::string why;
            if (!driver_kit::read_config_file(path, chain_text, why) ||
                !sim::parse_config(chain_text, path, driver_kit::folder_of(path), chain, why))
                return why;
            basics.chain = chain.devices;
        } else if (key == "record") {
            basics.record_file = std::string(value);
        } else if (key == "unplug_after_writes" && n) {
            basics.unplug_after_writes = *n;
        } else {
            return extra(key, value);
        }
        return {};
    };
    return driver_kit::parse_config_lines(text, named, take, problem);
}

}  // namespace tapsmith::testing
