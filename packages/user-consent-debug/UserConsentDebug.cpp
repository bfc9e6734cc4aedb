#include "packages/user-consent-debug/UserConsentDebug.h"

namespace TModules::UserConsent {

bool UserConsentDebug::LevelEnabled(engine::LogLevel level) {
    switch (level) {
#if defined(USER_CONSENT_LOG)
        case engine::LogLevel::Info: return true;
#endif
#if defined(USER_CONSENT_WARNING)
        case engine::LogLevel::Warning: return true;
#endif
#if defined(USER_CONSENT_ERROR)
        case engine::LogLevel::Error: return true;
#endif
#if defined(USER_CONSENT_EXCEPTION)
        case engine::LogLevel::Exception: return true;
#endif
        default: return false;
    }
}

void UserConsentDebug::Write(engine::LogLevel level, std::string_view message) {
    if (!LevelEnabled(level)) return;
    std::string text;
    text.reserve(HEADER.size() + message.size());
    text.append(HEADER);
    text.append(message);
    engine::Log::Write(level, text);
}

void UserConsentDebug::WriteFormatted(engine::LogLevel level, std::string_view format,
                                    const std::vector<std::string>& args) {
    if (!LevelEnabled(level)) return;
    // The header joins the format before formatting, so braces in it would count as placeholders;
    // it has none.
    std::string joined;
    joined.reserve(HEADER.size() + format.size());
    joined.append(HEADER);
    joined.append(format);
    engine::Log::Write(level, Format(joined, args));
}

void UserConsentDebug::LogException(const std::exception& exception, const engine::Object* context) {
    (void)context;
    if (!LevelEnabled(engine::LogLevel::Exception)) return;
    engine::Log::Exception(exception);
}

void UserConsentDebug::LogException(const std::exception_ptr& exception, const engine::Object* context) {
    (void)context;
    if (!exception || !LevelEnabled(engine::LogLevel::Exception)) return;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
    } catch (...) {
        engine::Log::Exception(std::string_view("unknown exception (not derived from std::exception)"));
    }
}

std::string UserConsentDebug::Format(std::string_view format, const std::vector<std::string>& args) {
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

}  // namespace TModules::UserConsent
