/*
 * Expands numbered placeholders in one left-to-right pass; inserted arguments are not scanned
 * again, so braces in them stay as they are.
 */
#include "engine/log/ModuleLog.h"

namespace engine {

std::string FormatComposite(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out.push_back('}');
            i += 2;
            continue;
        }
        if (c == '{') {
            size_t j = i + 1;
            size_t index = 0;
            bool digits = false;
            // The bound on index ends the loop early, so a long number cannot overflow. With 2
            // arguments, {123} stops at 12 with the 3 unread, so no closing brace is found there
            // and the text stays as written.
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && index < args.size() + 1) {
                index = index * 10 + static_cast<size_t>(format[j] - '0');
                digits = true;
                ++j;
            }
            if (digits && j < format.size() && format[j] == '}' && index < args.size()) {
                out.append(args[index]);
                i = j + 1;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace engine
