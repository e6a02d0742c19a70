// Program: the statements of a JAM/STAPL file as the player runs them, with their expressions,
// the symbols they name, the procedures, labels, actions and notes. Made by read_program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stapl/player.hpp"

namespace tapsmith::stapl {

inline constexpr std::uint32_t none = UINT32_MAX;

enum class SymbolKind : std::uint8_t { Integer, Boolean, IntegerArray, BooleanArray };
inline bool is_array(SymbolKind kind) { return kind == SymbolKind::IntegerArray || kind == SymbolKind::BooleanArray; }

struct Symbol {
    std::string name;  // upper case
    SymbolKind kind = SymbolKind::Integer;
};

enum class Op : std::uint8_t {
    Const,
    Scalar,
    Element,
    IntOf,
    BoolOf,
    Neg,
    Not,
    BitNot,
    Abs,
    Log2,
    Sqrt,
    Ceil,
    Floor,
    Mul,
    Div,
    Mod,
    Add,
    Sub,
    Shl,
    Shr,
    Lt,
    Le,
    Gt,
    Ge,
    Eq,
    Ne,
    BitAnd,
    BitXor,
    BitOr,
    And,
    Or,
};

// Scalar: `slot` read. Element: `slot`[a]. IntOf: INT of operand `slot`. Unary: a. Binary: a, b.
struct Expr {
    Op op = Op::Const;
    std::int32_t value = 0;
    std::uint32_t slot = none;
    std::uint32_t a = none;
    std::uint32_t b = none;
};

// A place or a value of the Boolean-array kind, or a scalar place.
enum class RefKind : std::uint8_t {
    None,
    Scalar,   // variable `slot`
    Element,  // `slot`[hi]
    Whole,    // `slot`[] or the bare name of an array
    Slice,    // `slot`[hi..lo], either way round: element min(hi, lo) comes first
    Literal,  // literal `slot`
    Value,    // the bits of integer expression `hi`
};
struct Ref {
    RefKind kind = RefKind::None;
    std::uint32_t slot = none;
    std::uint32_t hi = none;
    std::uint32_t lo = none;
};

struct BitLiteral {
    std::vector<std::uint8_t> bits;
    std::uint32_t count = 0;
};

enum class StmtKind : std::uint8_t {
    Nop,
    Declare,
    Assign,
    Scan,
    IrStop,
    DrStop,
    State,
    Wait,
    Frequency,
    Pad,
    Padding,
    Call,
    Return,
    Goto,
    If,
    For,
    Next,
    Push,
    Pop,
    Print,
    Export,
    Exit,
    EndProc,
    EndData,
};

struct PrintItem {
    enum class Kind : std::uint8_t { Text, Number, Char } kind = Kind::Text;
    std::string text;
    std::uint32_t expr = none;
};

struct Stmt {
    StmtKind kind = StmtKind::Nop;
    std::uint32_t line = 0;
    // Declare: the variable; For/Pop: the variable; Scan: 0 IR, 1 DR; Pad: 0 PREIR, 1 PREDR,
    // 2 POSTIR, 3 POSTDR; Call: the procedure (STAPL) or the label's statement (Jam 1.x);
    // Goto: the statement.
    std::uint32_t slot = none;
    // Expressions: Declare size a, scalar value b; Scan length a; Wait cycles a, usec b;
    // Frequency a; Pad count a; If condition a; For start a, end b, step c; Push/Exit a.
    std::uint32_t a = none;
    std::uint32_t b = none;
    std::uint32_t c = none;
    // If: the statement after the conditional one; For: its own NEXT (none when it has none).
    std::uint32_t jump = none;
    Ref target;    // Assign target; Scan capture; Pop target
    Ref source;    // Assign/Declare value; Scan data; Pad data; Export value
    Ref expected;  // Scan COMPARE
    Ref mask;
    Ref flag;
    std::vector<std::uint32_t> list;  // integer array initialiser; Padding counts
    std::vector<TapState> states;     // State path; Wait: wait state, end state; Ir/DrStop
    std::vector<PrintItem> items;     // Print
    std::string text;                 // Export key
};

struct Procedure {
    std::string name;
    std::uint32_t begin = 0;               // first statement inside
    std::uint32_t end = 0;                 // the ENDPROC
    std::vector<std::uint32_t> uses_data;  // DATA blocks
};
struct DataBlock {
    std::string name;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;  // the ENDDATA
};

struct Program {
    Dialect dialect = Dialect::Stapl;
    std::vector<Stmt> stmts;
    std::vector<Expr> exprs;
    std::vector<BitLiteral> literals;
    std::vector<Ref> int_operands;  // the operands of INT(), by Expr::slot
    std::vector<Symbol> symbols;
    std::unordered_map<std::string, std::uint32_t> symbol_index;
    std::vector<Procedure> procedures;
    std::vector<DataBlock> data_blocks;
    std::vector<ActionInfo> actions;
    std::vector<Note> notes;
};

// Reads `text` into `program`; false with the first error.
bool read_program(std::string_view text, const Limits& limits, Program& program, Diagnostic& error);

}  // namespace tapsmith::stapl
