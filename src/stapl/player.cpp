// Running a read program: variables, the call, loop and PUSH stacks, the JTAG statements through
// the port, PRINT and EXPORT through the host.
#include "stapl/player.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "jtag_io/bit_vector.hpp"
#include "stapl/program.hpp"

namespace tapsmith::stapl {

namespace {

using jtag_vocabulary::bit_at;
using jtag_vocabulary::copy_bits;
using jtag_vocabulary::put_bit;

std::uint64_t bytes_for(std::uint64_t bits) { return (bits + 7) / 8; }

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

struct RunError {
    std::string text;
};
struct ExitRequest {
    std::int32_t code;
};
struct AbortRequest {};

struct Variable {
    bool declared = false;
    std::int32_t scalar = 0;
    std::uint32_t size = 0;
    std::vector<std::int32_t> ints;
    std::vector<std::uint8_t> bits;
};

// A run of consecutive elements of a Boolean array or literal.
struct BitRange {
    const std::uint8_t* bits = nullptr;
    std::uint32_t from = 0;
    std::uint32_t count = 0;
};

class Machine {
public:
    Machine(const Program& program, const Limits& limits, const RunOptions& options, JtagPort& port, PlayerHost& host)
        : p_(program), limits_(limits), options_(options), port_(port), host_(host), vars_(program.symbols.size()),
          data_done_(program.data_blocks.size(), false), defined_(program.symbols.size()) {
        // A name the program does not use is left to the front end to tell.
        for (const Define& d : options.defines) {
            const auto found = program.symbol_index.find(upper(d.name));
            if (found != program.symbol_index.end()) defined_[found->second] = d.value;
        }
    }

    RunResult run() {
        RunResult result;
        try {
            if (p_.dialect == Dialect::Jam1) run_from_top();
            else run_action();
            result.outcome = RunResult::Outcome::Exited;
            result.exit_code = 0;
        } catch (const ExitRequest& e) {
            result.outcome = RunResult::Outcome::Exited;
            result.exit_code = e.code;
        } catch (const AbortRequest&) {
            result.outcome = RunResult::Outcome::Aborted;
        } catch (const RunError& e) {
            result.outcome = RunResult::Outcome::Failed;
            result.error = Diagnostic{line_, e.text};
        } catch (const std::bad_alloc&) {
            result.outcome = RunResult::Outcome::Failed;
            result.error = Diagnostic{line_, "not enough memory"};
        }
        return result;
    }

private:
    [[noreturn]] static void fail(std::string text) { throw RunError{std::move(text)}; }
    const std::string& name(std::uint32_t slot) const { return p_.symbols[slot].name; }

    // ---- running -------------------------------------------------------------------------
    void run_from_top() { execute(0, false); }

    void run_action() {
        if (p_.actions.empty()) fail("the file has no ACTION to run");
        const ActionInfo* chosen = nullptr;
        const std::string wanted = upper(options_.action);
        if (wanted.empty() && p_.actions.size() == 1) chosen = &p_.actions.front();
        for (const ActionInfo& a : p_.actions)
            if (a.name == wanted) chosen = &a;
        if (chosen == nullptr)
            fail(wanted.empty() ? "no action chosen: the file has several"
                                : "the file has no action " + options_.action);
        for (const ActionProcedure& proc : chosen->procedures) {
            const bool listed_on = listed(options_.enable, proc.name);
            const bool listed_off = listed(options_.disable, proc.name);
            const bool runs = proc.kind == ActionProcedure::Kind::Plain ||
                              (proc.kind == ActionProcedure::Kind::Recommended && !listed_off) ||
                              (proc.kind == ActionProcedure::Kind::Optional && listed_on);
            if (!runs) continue;
            for (std::uint32_t i = 0; i < p_.procedures.size(); ++i)
                if (p_.procedures[i].name == proc.name) {
                    enter_procedure(i, none);
                    execute(pc_, true);
                }
        }
    }

    static bool listed(const std::vector<std::string>& names, const std::string& name) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upper(n) == name; });
    }

    void check_call_depth() const {
        if (calls_.size() >= limits_.max_call_depth)
            fail("call depth exceeded: more than " + std::to_string(limits_.max_call_depth) + " calls open");
    }

    void enter_procedure(std::uint32_t index, std::uint32_t return_pc) {
        check_call_depth();
        const Procedure& proc = p_.procedures[index];
        for (std::uint32_t block : proc.uses_data) run_data(block);
        calls_.push_back({return_pc, static_cast<std::uint32_t>(loops_.size())});
        pc_ = proc.begin;
    }

    void run_data(std::uint32_t block) {
        if (data_done_[block]) return;
        data_done_[block] = true;
        check_call_depth();
        const std::uint32_t keep_pc = pc_;
        const std::uint32_t keep_line = line_;
        calls_.push_back({none, static_cast<std::uint32_t>(loops_.size())});
        execute(p_.data_blocks[block].begin, true);
        pc_ = keep_pc;
        line_ = keep_line;
    }

    // Runs from `start` until the frame open at the start returns (`framed`), or to the end of
    // the statements.
    void execute(std::uint32_t start, bool framed) {
        const std::size_t base = framed ? calls_.size() : 0;
        pc_ = start;
        while (pc_ < p_.stmts.size()) {
            const Stmt& s = p_.stmts[pc_];
            line_ = s.line;
            if (++since_poll_ >= abort_poll_interval) poll();
            if (step(s) && framed && calls_.size() < base) return;
        }
        if (framed) fail("the program ran past its last statement");
    }

    void poll() {
        since_poll_ = 0;
        host_.reached_line(line_);
        if (host_.abort_requested()) throw AbortRequest{};
    }

    // Returns from the innermost call; true when a frame was closed.
    bool return_from_call() {
        if (calls_.empty()) fail("RETURN without a CALL");
        const Frame f = calls_.back();
        calls_.pop_back();
        loops_.resize(std::min<std::size_t>(loops_.size(), f.loops_base));
        pc_ = f.return_pc;
        if (pc_ == none) pc_ = static_cast<std::uint32_t>(p_.stmts.size());
        return true;
    }

    // One statement; true when it closed a call frame.
    bool step(const Stmt& s) {
        std::uint32_t next = pc_ + 1;
        switch (s.kind) {
        case StmtKind::Nop: break;
        case StmtKind::Declare: declare(s); break;
        case StmtKind::Assign: assign(s); break;
        case StmtKind::Scan: scan(s); break;
        case StmtKind::IrStop: ir_stop_ = s.states.front(); break;
        case StmtKind::DrStop: dr_stop_ = s.states.front(); break;
        case StmtKind::State:
            poll();
            for (TapState state : s.states) port_call(port_.move_to(state));
            break;
        case StmtKind::Wait: {
            poll();
            const std::uint32_t cycles = s.a == none ? 0 : count(s.a, "WAIT cycles");
            const std::uint32_t usec = s.b == none ? 0 : count(s.b, "WAIT time");
            port_call(port_.wait(s.states[0], cycles, usec, s.states[1]));
            // A wait that Abort cut short must not be taken for one that lasted: the run ends
            // here, before a statement that relies on the time.
            poll();
            break;
        }
        case StmtKind::Frequency: port_call(port_.set_frequency(s.a == none ? 0 : count(s.a, "FREQUENCY"))); break;
        case StmtKind::Pad:
            pad(s.slot, count(s.a, "the padding length"), s.source.kind == RefKind::None ? nullptr : &s.source);
            break;
        case StmtKind::Padding:
            pad(1, count(s.list[0], "the padding length"), nullptr);
            pad(0, count(s.list[1], "the padding length"), nullptr);
            pad(3, count(s.list[2], "the padding length"), nullptr);
            pad(2, count(s.list[3], "the padding length"), nullptr);
            break;
        case StmtKind::Call:
            if (p_.dialect == Dialect::Stapl) {
                enter_procedure(s.slot, next);
            } else {
                check_call_depth();
                calls_.push_back({next, static_cast<std::uint32_t>(loops_.size())});
                pc_ = s.slot;
            }
            return false;
        case StmtKind::Return:
        case StmtKind::EndProc:
        case StmtKind::EndData: return return_from_call();
        case StmtKind::Goto: next = s.slot; break;
        case StmtKind::If:
            if (eval(s.a) == 0) next = s.jump;
            break;
        case StmtKind::For: next = start_loop(s); break;
        case StmtKind::Next: next = next_loop(s); break;
        case StmtKind::Push:
            if (stack_.size() >= limits_.max_stack_depth)
                fail("stack depth exceeded: more than " + std::to_string(limits_.max_stack_depth) + " values pushed");
            stack_.push_back(eval(s.a));
            break;
        case StmtKind::Pop: {
            if (stack_.empty()) fail("POP from an empty stack");
            const std::int32_t v = stack_.back();
            stack_.pop_back();
            store(s.target, v);
            break;
        }
        case StmtKind::Print: print(s); break;
        case StmtKind::Export: export_value(s); break;
        case StmtKind::Exit: throw ExitRequest{eval(s.a)};
        }
        pc_ = next;
        return false;
    }

    void port_call(bool ok) {
        if (!ok) fail("the adapter: " + std::string(port_.last_error()));
    }

    std::uint32_t count(std::uint32_t expr, std::string_view what) {
        const std::int32_t v = eval(expr);
        if (v < 0) fail(std::string(what) + " is negative (" + std::to_string(v) + ")");
        return static_cast<std::uint32_t>(v);
    }

    // ---- variables -----------------------------------------------------------------------
    Variable& var(std::uint32_t slot) {
        Variable& v = vars_[slot];
        if (!v.declared) fail("undefined name " + name(slot));
        return v;
    }

    std::uint64_t storage(const Variable& v, SymbolKind kind) const {
        if (kind == SymbolKind::BooleanArray) return bytes_for(v.size);
        if (kind == SymbolKind::IntegerArray) return 4ull * v.size;
        return 0;
    }

    void declare(const Stmt& s) {
        const SymbolKind kind = p_.symbols[s.slot].kind;
        Variable& v = vars_[s.slot];
        if (!is_array(kind)) {
            std::int32_t value = s.b == none ? 0 : eval(s.b);
            if (defined_[s.slot]) value = *defined_[s.slot];
            v.declared = true;
            v.scalar = kind == SymbolKind::Boolean ? (value != 0) : value;
            return;
        }
        const std::int32_t size = eval(s.a);
        if (size < 1 || static_cast<std::uint32_t>(size) > limits_.max_array_elements)
            fail("the array " + name(s.slot) + " of " + std::to_string(size) + " elements: sizes run from 1 to " +
                 std::to_string(limits_.max_array_elements));
        const std::uint64_t old_bytes = v.declared ? storage(v, kind) : 0;
        Variable fresh;
        fresh.size = static_cast<std::uint32_t>(size);
        const std::uint64_t new_bytes = storage(fresh, kind);
        if (array_bytes_ - old_bytes + new_bytes > limits_.max_array_bytes)
            fail("the arrays take more than " + std::to_string(limits_.max_array_bytes) + " bytes with " +
                 name(s.slot));
        if (kind == SymbolKind::IntegerArray) {
            fresh.ints.assign(fresh.size, 0);
            if (s.list.size() > fresh.size) fail("more values than elements for " + name(s.slot));
            const std::size_t n = s.list.size();
            for (std::size_t j = 0; j < n; ++j) {
                // STAPL writes the list from the highest index down, Jam 1.x from 0 up.
                const std::size_t index = p_.dialect == Dialect::Stapl ? n - 1 - j : j;
                fresh.ints[index] = eval(s.list[j]);
            }
        } else {
            fresh.bits.assign(new_bytes, 0);
            if (s.source.kind != RefKind::None) fill_fresh(fresh.bits.data(), fresh.size, s.source);
        }
        fresh.declared = true;
        array_bytes_ = array_bytes_ - old_bytes + new_bytes;
        v = std::move(fresh);
    }

    // The first element and length of an array place, checked against the array.
    std::pair<std::uint32_t, std::uint32_t> range_of(const Ref& r, Variable& v) {
        if (r.kind == RefKind::Whole) return {0, v.size};
        const std::int32_t a = eval(r.hi);
        const std::int32_t b = r.kind == RefKind::Slice ? eval(r.lo) : a;
        const std::int32_t low = std::min(a, b);
        const std::int32_t high = std::max(a, b);
        if (low < 0 || static_cast<std::uint32_t>(high) >= v.size)
            fail("index out of range: " + name(r.slot) + "[" + std::to_string(a) +
                 (r.kind == RefKind::Slice ? ".." + std::to_string(b) : std::string()) + "] of an array of " +
                 std::to_string(v.size));
        return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high - low + 1)};
    }

    // The bits a Boolean-array value holds; a Value is an integer's 32 bits.
    BitRange bits_of(const Ref& r) {
        switch (r.kind) {
        case RefKind::Literal: {
            const BitLiteral& lit = p_.literals[r.slot];
            return {lit.bits.data(), 0, lit.count};
        }
        case RefKind::Whole:
        case RefKind::Slice:
        case RefKind::Element: {
            Variable& v = var(r.slot);
            if (p_.symbols[r.slot].kind != SymbolKind::BooleanArray) fail(name(r.slot) + " is not a Boolean array");
            const auto [from, n] = range_of(r, v);
            return {v.bits.data(), from, n};
        }
        case RefKind::Value: {
            const Expr& e = p_.exprs[r.hi];
            const std::int32_t value = e.op == Op::BoolOf ? eval(e.a) : eval(r.hi);
            const auto u = static_cast<std::uint32_t>(value);
            for (int i = 0; i < 4; ++i) value_bits_[i] = static_cast<std::uint8_t>(u >> (8 * i));
            return {value_bits_, 0, 32};
        }
        case RefKind::Scalar:
        case RefKind::None: break;
        }
        fail("a Boolean array expected");
    }

    // Fills `count` elements of `target` from bit `at` with the value's bits, zeros past its end.
    void fill(std::uint8_t* target, std::uint32_t at, std::uint32_t n, const Ref& source) {
        const BitRange src = bits_of(source);
        const std::uint32_t copied = std::min(n, src.count);
        // Through a copy: source and target may be one array.
        scratch_.assign(bytes_for(copied) + 1, 0);
        copy_bits(scratch_.data(), 0, src.bits, src.from, copied);
        copy_bits(target, at, scratch_.data(), 0, copied);
        clear_bits(target, at + copied, n - copied);
    }

    // As fill from bit 0 of a zeroed array that is not the value's own: straight in, whole bytes
    // at once (a declaration's initial value can be a few hundred kilobytes).
    void fill_fresh(std::uint8_t* target, std::uint32_t n, const Ref& source) {
        const BitRange src = bits_of(source);
        copy_bits(target, 0, src.bits, src.from, std::min(n, src.count));
    }

    static void clear_bits(std::uint8_t* target, std::uint64_t at, std::uint64_t n) {
        while (n > 0 && at % 8 != 0) {
            put_bit(target, at++, false);
            --n;
        }
        std::memset(target + at / 8, 0, n / 8);
        at += n / 8 * 8;
        for (std::uint64_t k = 0; k < n % 8; ++k) put_bit(target, at + k, false);
    }

    void store(const Ref& target, std::int32_t value) {
        Variable& v = var(target.slot);
        const SymbolKind kind = p_.symbols[target.slot].kind;
        if (target.kind == RefKind::Scalar) {
            v.scalar = kind == SymbolKind::Boolean ? (value != 0) : value;
            return;
        }
        if (target.kind != RefKind::Element) fail("a whole array where one element is expected");
        const std::uint32_t i = range_of(target, v).first;
        if (kind == SymbolKind::IntegerArray) v.ints[i] = value;
        else put_bit(v.bits.data(), i, value != 0);
    }

    void assign(const Stmt& s) {
        if (s.target.kind == RefKind::Scalar || s.target.kind == RefKind::Element) {
            store(s.target, eval(s.source.hi));
            return;
        }
        Variable& v = var(s.target.slot);
        const auto [from, n] = range_of(s.target, v);
        fill(v.bits.data(), from, n, s.source);
    }

    // ---- JTAG ----------------------------------------------------------------------------
    // The `n` bits of a scan operand at the start of `out`, packed from element 0.
    const std::uint8_t* scan_bits(const Ref& r, std::uint32_t n, std::vector<std::uint8_t>& out,
                                  std::string_view what) {
        const BitRange src = bits_of(r);
        if (src.count < n)
            fail(std::string(what) + " holds " + std::to_string(src.count) + " bits, the scan " + std::to_string(n));
        if (src.from == 0) return src.bits;
        if (out.size() < bytes_for(n)) out.resize(bytes_for(n));
        copy_bits(out.data(), 0, src.bits, src.from, n);
        return out.data();
    }

    void pad(std::uint32_t which, std::uint32_t n, const Ref* data) {
        if (n > limits_.max_array_elements)
            fail("padding of " + std::to_string(n) + " bits is longer than an array may be");
        Padding& pad = pads_[which];
        pad.count = n;
        pad.bits.assign(bytes_for(n), 0);
        if (data != nullptr) {
            const std::uint8_t* bits = scan_bits(*data, n, pad_scratch_, "the padding data");
            copy_bits(pad.bits.data(), 0, bits, 0, n);
        } else if (which == 0 || which == 2) {
            // Instruction padding puts the other devices in BYPASS: all ones.
            std::fill(pad.bits.begin(), pad.bits.end(), std::uint8_t{0xFF});
        }
    }

    void scan(const Stmt& s) {
        poll();
        const std::int32_t length = eval(s.a);
        if (length < 1 || static_cast<std::uint32_t>(length) > limits_.max_array_elements)
            fail("a scan of " + std::to_string(length) + " bits");
        const auto n = static_cast<std::uint32_t>(length);
        const std::uint8_t* tdi = scan_bits(s.source, n, data_, "the scan data");
        const bool captures = s.target.kind != RefKind::None || s.expected.kind != RefKind::None;
        if (captures) capture_.assign(bytes_for(n), 0);
        const bool ir = s.slot == 0;
        const Padding& header = pads_[ir ? 0 : 1];
        const Padding& trailer = pads_[ir ? 2 : 3];
        port_call(port_.scan(ir ? ScanRegister::Instruction : ScanRegister::Data, {header.count, header.bits.data()},
                             {n, tdi}, {trailer.count, trailer.bits.data()}, captures ? capture_.data() : nullptr,
                             ir ? ir_stop_ : dr_stop_));
        if (s.target.kind != RefKind::None) {
            Variable& v = var(s.target.slot);
            const auto [from, room] = range_of(s.target, v);
            if (room < n) fail("CAPTURE into " + std::to_string(room) + " bits of a scan of " + std::to_string(n));
            copy_bits(v.bits.data(), from, capture_.data(), 0, n);
        }
        if (s.expected.kind != RefKind::None) {
            const std::uint8_t* expected = scan_bits(s.expected, n, expected_, "the COMPARE data");
            const std::uint8_t* mask = scan_bits(s.mask, n, mask_, "the COMPARE mask");
            store(s.flag, same_under_mask(capture_.data(), expected, mask, n) ? 1 : 0);
        }
    }

    static bool same_under_mask(const std::uint8_t* captured, const std::uint8_t* expected, const std::uint8_t* mask,
                                std::uint32_t n) {
        const std::uint32_t whole = n / 8;
        for (std::uint32_t i = 0; i < whole; ++i)
            if (((captured[i] ^ expected[i]) & mask[i]) != 0) return false;
        if (n % 8 == 0) return true;
        const auto top = static_cast<std::uint8_t>((1u << (n % 8)) - 1);
        return ((captured[whole] ^ expected[whole]) & mask[whole] & top) == 0;
    }

    // ---- loops ---------------------------------------------------------------------------
    std::uint32_t frame_loops() const { return calls_.empty() ? 0 : calls_.back().loops_base; }

    std::uint32_t start_loop(const Stmt& s) {
        const std::int32_t first = eval(s.a);
        const std::int32_t last = eval(s.b);
        const std::int32_t by = s.c == none ? 1 : eval(s.c);
        store(Ref{RefKind::Scalar, s.slot, none, none}, first);
        // A FOR run again (a jump back before it) ends its earlier round and the loops inside
        // it. Another FOR of the same variable nests: files keep the outer value with PUSH/POP.
        for (std::size_t i = frame_loops(); i < loops_.size(); ++i)
            if (loops_[i].for_stmt == pc_) {
                loops_.resize(i);
                break;
            }
        if (by >= 0 ? first > last : first < last) {
            if (s.jump == none) fail("FOR without its NEXT");
            return s.jump + 1;
        }
        if (loops_.size() - frame_loops() >= limits_.max_loop_depth)
            fail("loop depth exceeded: more than " + std::to_string(limits_.max_loop_depth) + " loops open");
        loops_.push_back({pc_, s.slot, last, by});
        return pc_ + 1;
    }

    // The innermost open loop of the variable goes on or ends; loops inside it end either way.
    std::uint32_t next_loop(const Stmt& s) {
        std::size_t i = loops_.size();
        while (i > frame_loops() && loops_[i - 1].slot != s.slot) --i;
        if (i == frame_loops()) fail("NEXT " + name(s.slot) + " without its FOR");
        const Loop loop = loops_[i - 1];
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(var(s.slot).scalar) +
                                                             static_cast<std::uint32_t>(loop.step));
        store(Ref{RefKind::Scalar, s.slot, none, none}, value);
        if (loop.step >= 0 ? value <= loop.last : value >= loop.last) {
            loops_.resize(i);
            return loop.for_stmt + 1;
        }
        loops_.resize(i - 1);
        return pc_ + 1;
    }

    // ---- output --------------------------------------------------------------------------
    void print(const Stmt& s) {
        line_text_.clear();
        for (const PrintItem& item : s.items) {
            if (item.kind == PrintItem::Kind::Text) line_text_ += item.text;
            else if (item.kind == PrintItem::Kind::Number) line_text_ += std::to_string(eval(item.expr));
            else line_text_.push_back(static_cast<char>(eval(item.expr) & 0xFF));
        }
        host_.print_line(line_text_);
    }

    void export_value(const Stmt& s) {
        if (s.source.kind == RefKind::Value) {
            host_.export_integer(s.text, eval(s.source.hi));
            return;
        }
        const BitRange src = bits_of(s.source);
        export_.assign(bytes_for(src.count) + 1, 0);
        copy_bits(export_.data(), 0, src.bits, src.from, src.count);
        host_.export_bits(s.text, export_.data(), src.count);
    }

    // ---- expressions ---------------------------------------------------------------------
    std::int32_t eval(std::uint32_t index) {
        const Expr& e = p_.exprs[index];
        const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
        const auto s = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
        switch (e.op) {
        case Op::Const: return e.value;
        case Op::Scalar: {
            Variable& v = var(e.slot);
            return v.scalar;
        }
        case Op::Element: {
            Variable& v = var(e.slot);
            const std::int32_t i = eval(e.a);
            if (i < 0 || static_cast<std::uint32_t>(i) >= v.size)
                fail("index out of range: " + name(e.slot) + "[" + std::to_string(i) + "] of an array of " +
                     std::to_string(v.size));
            if (p_.symbols[e.slot].kind == SymbolKind::IntegerArray) return v.ints[static_cast<std::size_t>(i)];
            return bit_at(v.bits.data(), static_cast<std::uint32_t>(i)) ? 1 : 0;
        }
        case Op::IntOf: {
            const BitRange r = bits_of(p_.int_operands[e.slot]);
            if (r.count > 32) fail("INT of " + std::to_string(r.count) + " bits: 32 at most");
            std::uint32_t v = 0;
            for (std::uint32_t k = 0; k < r.count; ++k)
                if (bit_at(r.bits, r.from + k)) v |= 1u << k;
            return s(v);
        }
        case Op::BoolOf: return eval(e.a) != 0;
        case Op::Neg: return s(0u - u(eval(e.a)));
        case Op::Not: return eval(e.a) == 0;
        case Op::BitNot: return s(~u(eval(e.a)));
        case Op::Abs: {
            const std::int32_t v = eval(e.a);
            return v < 0 ? s(0u - u(v)) : v;
        }
        case Op::Log2: {
            const std::int32_t v = eval(e.a);
            if (v <= 0) fail("LOG2 of " + std::to_string(v));
            std::int32_t bits = 0;
            while ((1ull << bits) < static_cast<std::uint64_t>(v)) ++bits;
            return bits;
        }
        case Op::Sqrt: {
            const std::int32_t v = eval(e.a);
            if (v < 0) fail("SQRT of " + std::to_string(v));
            std::uint64_t r = 0;
            while ((r + 1) * (r + 1) <= static_cast<std::uint64_t>(v)) ++r;
            return static_cast<std::int32_t>(r);
        }
        case Op::Ceil:
        case Op::Floor: return eval(e.a);
        case Op::And: return eval(e.a) != 0 && eval(e.b) != 0;
        case Op::Or: return eval(e.a) != 0 || eval(e.b) != 0;
        default: break;
        }
        const std::int32_t a = eval(e.a);
        const std::int32_t b = eval(e.b);
        switch (e.op) {
        case Op::Mul: return s(u(a) * u(b));
        case Op::Div:
            if (b == 0) fail("division by zero");
            if (a == INT32_MIN && b == -1) return a;
            return a / b;
        case Op::Mod:
            if (b == 0) fail("division by zero");
            if (b == -1) return 0;
            return a % b;
        case Op::Add: return s(u(a) + u(b));
        case Op::Sub: return s(u(a) - u(b));
        case Op::Shl: return b < 0 || b > 31 ? 0 : s(u(a) << b);
        case Op::Shr:
            // Arithmetic: the sign bit is kept.
            if (b < 0 || b > 31) return a < 0 ? -1 : 0;
            return a < 0 ? s(~(~u(a) >> b)) : s(u(a) >> b);
        case Op::Lt: return a < b;
        case Op::Le: return a <= b;
        case Op::Gt: return a > b;
        case Op::Ge: return a >= b;
        case Op::Eq: return a == b;
        case Op::Ne: return a != b;
        case Op::BitAnd: return s(u(a) & u(b));
        case Op::BitXor: return s(u(a) ^ u(b));
        case Op::BitOr: return s(u(a) | u(b));
        default: break;
        }
        fail("an expression the player cannot evaluate");
    }

    struct Frame {
        std::uint32_t return_pc;
        std::uint32_t loops_base;
    };
    struct Loop {
        std::uint32_t for_stmt;
        std::uint32_t slot;
        std::int32_t last;
        std::int32_t step;
    };
    struct Padding {
        std::uint32_t count = 0;
        std::vector<std::uint8_t> bits;
    };

    const Program& p_;
    const Limits& limits_;
    const RunOptions& options_;
    JtagPort& port_;
    PlayerHost& host_;
    std::vector<Variable> vars_;
    std::vector<bool> data_done_;
    std::vector<std::optional<std::int32_t>> defined_;  // the initialisation list, by slot
    std::uint64_t array_bytes_ = 0;
    std::vector<std::int32_t> stack_;
    std::vector<Frame> calls_;
    std::vector<Loop> loops_;
    std::uint32_t pc_ = 0;
    std::uint32_t line_ = 0;
    std::uint32_t since_poll_ = 0;
    TapState ir_stop_ = TapState::RunTestIdle;
    TapState dr_stop_ = TapState::RunTestIdle;
    Padding pads_[4];  // PREIR, PREDR, POSTIR, POSTDR
    // Buffers kept from statement to statement.
    std::vector<std::uint8_t> scratch_, data_, capture_, expected_, mask_, pad_scratch_, export_;
    std::uint8_t value_bits_[4] = {};
    std::string line_text_;
};

}  // namespace

std::optional<Define> parse_define(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    Define d;
    d.name = std::string(text.substr(0, eq));
    std::string_view value = text.substr(eq + 1);
    int base = 10;
    if (!value.empty() && value.front() == '$') {
        base = 16;
        value.remove_prefix(1);
    }
    bool negative = false;
    if (base == 10 && !value.empty() && value.front() == '-') {
        negative = true;
        value.remove_prefix(1);
    }
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v, base);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    d.value = static_cast<std::int32_t>(negative ? 0u - v : v);
    return d;
}

std::string_view exit_code_label(std::int32_t code) {
    static constexpr std::string_view labels[] = {
        "Success",
        "Checking chain failure",
        "Reading IDCODE failure",
        "Reading USERCODE failure",
        "Reading UESCODE failure",
        "Entering ISP failure",
        "Unrecognized device ID",
        "Device version not supported",
        "Erase failure",
        "Blank-check failure",
        "Programming failure",
        "Verify failure",
        "Read failure",
        "Calculating checksum failure",
        "Setting security bit failure",
        "Querying security bit failure",
        "Exiting ISP failure",
        "Performing system test failure",
    };
    if (code < 0 || static_cast<std::size_t>(code) >= std::size(labels)) return {};
    return labels[code];
}

Player::Player(Limits limits) : limits_(limits) {}
Player::~Player() = default;

bool Player::load(std::string_view text, Diagnostic& error) {
    program_.reset();
    try {
        auto program = std::make_unique<Program>();
        if (!read_program(text, limits_, *program, error)) return false;
        program_ = std::move(program);
        return true;
    } catch (const std::bad_alloc&) {
        error = {0, "not enough memory to read the file"};
        return false;
    }
}

Dialect Player::dialect() const { return program_ ? program_->dialect : Dialect::Stapl; }

const std::vector<ActionInfo>& Player::actions() const {
    static const std::vector<ActionInfo> no_actions;
    return program_ ? program_->actions : no_actions;
}

const std::vector<Note>& Player::notes() const {
    static const std::vector<Note> no_notes;
    return program_ ? program_->notes : no_notes;
}

bool Player::declares(std::string_view name) const {
    if (!program_) return false;
    const auto found = program_->symbol_index.find(upper(name));
    if (found == program_->symbol_index.end() || is_array(program_->symbols[found->second].kind)) return false;
    return std::any_of(program_->stmts.begin(), program_->stmts.end(),
                       [&](const Stmt& s) { return s.kind == StmtKind::Declare && s.slot == found->second; });
}

RunResult Player::run(const RunOptions& options, JtagPort& port, PlayerHost& host) {
    if (!program_) {
        RunResult result;
        result.error = Diagnostic{0, "no program loaded"};
        return result;
    }
    try {
        Machine machine(*program_, limits_, options, port, host);
        return machine.run();
    } catch (const std::bad_alloc&) {
        RunResult result;
        result.error = Diagnostic{0, "not enough memory"};
        return result;
    } catch (const std::exception& e) {
        RunResult result;
        result.error = Diagnostic{0, std::string("the player failed: ") + e.what()};
        return result;
    }
}

}  // namespace tapsmith::stapl
