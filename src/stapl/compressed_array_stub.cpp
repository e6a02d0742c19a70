// Stand-in for the compressed-array decoder until it lands: every compressed array is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::stapl {

bool decode_compressed(std::string_view text, bool cap_lifted, std::size_t max_bytes, std::vector<std::uint8_t>& out,
                       std::string& error) {
    static_cast<void>(text);
    static_cast<void>(cap_lifted);
    static_cast<void>(max_bytes);
    out.clear();
    error = "compressed arrays are not decoded yet";
    return false;
}

}  // namespace tapsmith::stapl
