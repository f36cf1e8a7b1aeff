#pragma once

#include "keymapping/GridSelectCell.h"
#include "keymapping/MappingItemData.h"

#include <QtCore/QPointF>

// Where a grid-select mapping's cells and scroll drags lie on the phone
// screen. Rows, columns and scroll distance are used within their limits
// whatever the stored values say. All points are ratios of the phone screen.
class GridSelectLayout
{
public:
    explicit GridSelectLayout(const GridSelectActionData &data);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // The cell moved inside the grid.
    GridSelectCell clamp(const GridSelectCell &cell) const;
    QPointF cellCenter(const GridSelectCell &cell) const;

    struct Path
    {
        QPointF start;
        QPointF end;
    };
    // The drag that scrolls the content under the grid by scrollRows rows
    // (never more than the grid's height), through the middle of the column.
    // Scrolling down drags the finger up.
    Path scrollPath(int column, bool down) const;

private:
    GridSelectRegion m_region;
    int m_rows;
    int m_columns;
    double m_scrollRows;
};
