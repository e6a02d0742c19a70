// StatementHeads: comments, blanks and lines of SVF text.
#include "svf_player/statement_heads.hpp"

namespace tapsmith::svf {

bool StatementHeads::take(char c) {
    if (c == '\n') {
        ++line_;
        in_comment_ = false;
        previous_ = c;
        if (!head_.empty()) head_ += ' ';
        return false;
    }
    if (in_comment_) return false;
    if (c == '!' || (c == '/' && previous_ == '/')) {
        // the first "/" of a "//" was taken for text
        if (c == '/' && !head_.empty() && head_.back() == '/') head_.pop_back();
        in_comment_ = true;
        previous_ = 0;
        return false;
    }
    previous_ = c;
    if (c == ';') return true;
    if (head_.empty() && (c == ' ' || c == '\t' || c == '\r')) return false;
    if (head_.empty()) head_line_ = line_;
    if (head_.size() < keep_) head_ += c;
    return false;
}

}  // namespace tapsmith::svf
