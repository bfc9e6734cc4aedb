#pragma once
// Shortest round-trip decimal forms of floating-point numbers, shared by the value dictionary's
// text forms and the JSON writer.
#include <string>

namespace engine {

/// Shortest decimal that reads back as exactly this float (digits from std::to_chars on the
/// float itself, so 0.1f gives "0.1"). Plain notation for decimal exponents -5..14 ("0.00001",
/// "100000000000000"), otherwise scientific with an upper-case E and at least two exponent
/// digits ("1E-07", "3.4028235E+38"). Non-finite values give "NaN", "Infinity", "-Infinity".
std::string ShortestText(float value);
/// The same for a double ("0.1", "-0.5", "1E+15").
std::string ShortestText(double value);

/// The double nearest to the float's shortest decimal (0.1f gives 0.1, not 0.10000000149011612),
/// so a JSON writer that prints doubles shortest prints the float's shortest form. Converting the
/// result back to float gives the original float exactly; non-finite values pass through.
double FloatAsShortestDouble(float value);

}  // namespace engine
