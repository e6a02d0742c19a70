// ChainRun: one reading of the chain, the target's padding and the preflight, with the reasons
// a run stops before anything is played.
#include "chain/chain_run.hpp"

#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"

namespace tapsmith::jtag {

const ChainReading* ChainSession::reading() {
    if (reading_) return &*reading_;
    if (failed_) return nullptr;
    adapter_.clear_message_shown();
    ScanEngine engine(adapter_, clock_, poll_);
    engine.follow_options();
    if (!adapter_.adapter_ensure_connected()) {
        failed_ = true;
        return nullptr;
    }
    ChainReading read = ChainDetector().read(engine, devices_, tck_text_);
    // A library that holds work may still hold the closing reset: a server gone silent at the
    // end is found here, not taken for a reading done.
    engine.flush();
    engine.check_link();
    if (adapter_.message_shown()) {
        failed_ = true;
        return nullptr;
    }
    reading_ = std::move(read);
    return &*reading_;
}

namespace {

std::optional<ChainDescription> chain_of(const ChainReading& reading) {
    if (reading.fault != ChainFault::none || reading.ir_ambiguous) return std::nullopt;
    ChainDescription chain;
    for (const DetectedDevice& d : reading.devices) chain.ir_lengths.push_back(d.ir_length);
    return chain;
}

}  // namespace

ChainOutcome prepare_chain(ChainSession& session, const ChainRequest& request) {
    ChainOutcome out;
    out.known_chain = request.description;
    const auto stop = [&](ChainStop why, std::string text) {
        out.stop = why;
        out.text = std::move(text);
        out.padding.reset();
        return out;
    };
    if (request.target) {
        const std::size_t k = *request.target;
        if (request.cannot_aim) return stop(ChainStop::usage, *request.cannot_aim);
        ChainDescription chain;
        if (request.description) {
            chain = *request.description;
        } else {
            const ChainReading* reading = session.reading();
            if (reading == nullptr) return stop(ChainStop::adapter, {});
            if (reading->aborted) return stop(ChainStop::aborted, chain_reading_aborted_text);
            if (reading->fault != ChainFault::none)
                return stop(ChainStop::chain, "Chain fault: " + reading->fault_text);
            if (reading->ir_ambiguous)
                return stop(ChainStop::chain, "the detected IR lengths are ambiguous: give them as the chain");
            chain = *chain_of(*reading);
        }
        if (k >= chain.ir_lengths.size())
            return stop(ChainStop::usage, "chain device " + std::to_string(k) + " is not a device of the chain " +
                                              chain_description_text(chain));
        out.padding = chain_padding(chain, k);
        out.known_chain = chain;
    }
    if (request.preflight) {
        const ChainReading* reading = session.reading();
        if (reading == nullptr) return stop(ChainStop::adapter, {});
        if (reading->aborted) return stop(ChainStop::aborted, chain_reading_aborted_text);
        const ChainDescription* given = request.description ? &*request.description : nullptr;
        if (const auto problem = preflight_problem(*reading, given, request.target, request.idcode_check)) {
            out.preflight_finding = true;
            return stop(ChainStop::chain, *problem);
        }
        if (!out.known_chain) out.known_chain = chain_of(*reading);
    }
    return out;
}

}  // namespace tapsmith::jtag
