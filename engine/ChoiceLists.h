#pragma once

// The equaliser's three switched frequencies as choice lists: for each row, the enumerator the
// settings record stores (the row's index), the label the host and the editor show (no unit: the
// low list is in hertz, the two high lists in kilohertz) and the frequency the circuit is built
// for; and each list's default row. The parameter layout, the editor's selectors and the circuit
// all read these tables.

#include <cstddef>
#include <cstdint>

struct ChoiceRow final
{
    std::int32_t value;
    const char* label;
    double hertz;
};

template <std::size_t N>
struct ChoiceList final
{
    ChoiceRow rows[N];
    std::int32_t defaultRow;

    static constexpr std::size_t size() noexcept { return N; }
    [[nodiscard]] constexpr bool contains (std::int32_t row) const noexcept
    {
        return row >= 0 && static_cast<std::size_t> (row) < N;
    }
};

namespace choiceLists
{
inline constexpr ChoiceList<4> lowFrequency {
    { { 0, "20", 20.0 }, { 1, "30", 30.0 }, { 2, "60", 60.0 }, { 3, "100", 100.0 } },
    2
};

inline constexpr ChoiceList<7> highBoostFrequency {
    { { 0, "3", 3000.0 }, { 1, "4", 4000.0 }, { 2, "5", 5000.0 }, { 3, "8", 8000.0 },
      { 4, "10", 10000.0 }, { 5, "12", 12000.0 }, { 6, "16", 16000.0 } },
    3
};

inline constexpr ChoiceList<3> highAttenFrequency {
    { { 0, "5", 5000.0 }, { 1, "10", 10000.0 }, { 2, "20", 20000.0 } },
    1
};
} // namespace choiceLists
