#pragma once

// The selected cell of a grid-select mapping, both 0-based.
struct GridSelectCell
{
    int column = 0;
    int row = 0;

    friend bool operator==(const GridSelectCell &, const GridSelectCell &) = default;
};
