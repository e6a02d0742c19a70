// The kit's entry points over the walker, the link and the VCD dump.
#include "driver.hpp"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace tapsmith::driver_kit {

namespace {

// The longest target text kept; a longer one is cut there.
constexpr std::size_t max_target = 4096;

}  // namespace

Driver::Driver(DriverConfig config) : config_(std::move(config)), frequency_hz_(config_.default_frequency_hz) {}

Driver::~Driver() = default;

void Driver::attach_walker() {
    vcd_link_.reset();
    if (link_ && vcd_.is_open()) vcd_link_ = std::make_unique<VcdLink>(*link_, vcd_, walker_.believed());
    walker_.attach(vcd_link_ ? static_cast<Link*>(vcd_link_.get()) : link_.get());
}

void Driver::apply_frequency(std::uint32_t hz) {
    if (hz == 0) return;
    Link* active = walker_.link();
    frequency_hz_ = active != nullptr ? active->set_frequency(hz) : hz;
    if (active == nullptr) vcd_.set_frequency(frequency_hz_);
}

void Driver::connect(std::uint8_t port, std::uint16_t speed_code) {
    disconnect();
    link_ = open_link(port, speed_code);
    walker_ = TapWalker{};
    attach_walker();
    const std::uint32_t hz = jtag_vocabulary::speed_code_hz(speed_code);
    apply_frequency(hz != 0 ? hz : config_.default_frequency_hz);
}

void Driver::disconnect() {
    walker_.attach(nullptr);
    vcd_link_.reset();
    link_.reset();
}

bool Driver::finish() {
    Link* active = walker_.link();
    return active != nullptr && active->flush();
}

void Driver::init_jtag_controller(std::uint8_t port, std::uint16_t speed_code) { connect(port, speed_code); }

void Driver::jtag_driver_configuration(std::uint32_t flags) { flags_ = flags; }

void Driver::state_jump(std::uint8_t state) {
    if (!link_up()) return;
    walker_.jump(state);
    if (vcd_link_ && walker_.state()) vcd_link_->assume(*walker_.state());
}

// Only a call that returns captured bits waits for the wire; the others leave their cycles in
// the link, which sends them in batches as large as it can.

void Driver::state_move(std::uint8_t state) {
    if (!link_up()) return;
    if (const auto target = tap_state_of_code(state)) walker_.move_to(*target);
}

void Driver::scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    if (!link_up()) return;
    walker_.stay(count, send, capture);
    if (capture != nullptr) finish();
}

void Driver::scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    if (!link_up()) return;
    walker_.scan(kind, count, send, nullptr, state);
}

void Driver::scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                     std::uint8_t state) {
    if (!link_up()) return;
    walker_.scan(kind, count, send, capture, state);
    if (capture != nullptr) finish();
}

void Driver::jtag_trst(std::uint8_t level) {
    if (!link_up()) return;
    walker_.trst(level != 0);
}

std::uint32_t Driver::jtag_io_error() {
    Link* active = walker_.link();
    // Asked after every statement: it looks at what is known and sends nothing, so that a
    // statement costs no transfer; jtag_flush makes sure of the cycles held.
    return active != nullptr && !active->lost() && active->check() ? 0 : 1;
}

void Driver::jtag_flush() {
    // 0 from the next jtag_io_error then says that the adapter carried out every call so far.
    if (Link* active = walker_.link(); active != nullptr) active->confirm();
}

std::uint32_t Driver::jtag_tck_ceiling_hz() { return link_up() ? link_->tck_ceiling_hz() : 0; }

void Driver::jtag_speed(std::uint16_t speed_code) { apply_frequency(jtag_vocabulary::speed_code_hz(speed_code)); }

std::uint8_t Driver::get_state() { return link_up() ? code_of_tap_state(walker_.state()) : code_of_tap_state({}); }

std::uint32_t Driver::read_inputs() { return 0; }

const char* Driver::jtag_error_message() {
    if (std::exchange(vcd_answer_due_, false)) error_text_ = vcd_problem_;
    else if (!link_) error_text_ = config_.name + ": the adapter is not initialised";
    else if (link_->lost()) error_text_ = config_.name + ": " + link_->problem();
    else error_text_.clear();
    return error_text_.c_str();
}

void Driver::jtag_unload() {
    jtag_flush();
    vcd_.close();
    disconnect();
}

void Driver::jtag_set_frequency(std::uint32_t hz) { apply_frequency(hz); }

void Driver::jtag_set_target(const char* text) {
    target_.assign(text == nullptr ? "" : text, text == nullptr ? 0 : ::strnlen(text, max_target));
}

void Driver::jtag_set_vcd(const char* path) {
    // The cycles so far belong to the file open until now.
    if (vcd_link_) vcd_link_->flush();
    vcd_.close();
    vcd_problem_.clear();
    vcd_answer_due_ = path != nullptr;
    if (path != nullptr) {
        errno = 0;
        if (vcd_.open(path, walker_.state())) {
            vcd_.set_frequency(frequency_hz_);
        } else {
            const int why = errno;
            vcd_problem_ = std::string(path) + ": " + (why != 0 ? std::strerror(why) : "cannot be created");
        }
    }
    attach_walker();
}

}  // namespace tapsmith::driver_kit
