#include "keymapping/GridSelectLayout.h"

#include <algorithm>

GridSelectLayout::GridSelectLayout(const GridSelectActionData &data)
    : m_region(data.region)
    , m_rows(std::clamp(int(data.rows), 1, kGridSelectMaxRows))
    , m_columns(std::clamp(int(data.columns), 1, kGridSelectMaxColumns))
    , m_scrollRows(std::clamp(data.scrollRows, kGridSelectMinScrollRows, kGridSelectMaxScrollRows))
{
}

GridSelectCell GridSelectLayout::clamp(const GridSelectCell &cell) const
{
    return {std::clamp(cell.column, 0, m_columns - 1), std::clamp(cell.row, 0, m_rows - 1)};
}

QPointF GridSelectLayout::cellCenter(const GridSelectCell &cell) const
{
    return {m_region.x + (m_region.width / m_columns) * (cell.column + 0.5),
            m_region.y + (m_region.height / m_rows) * (cell.row + 0.5)};
}

GridSelectLayout::Path GridSelectLayout::scrollPath(int column, bool down) const
{
    const double x = m_region.x + (m_region.width / m_columns) * (column + 0.5);
    const double centerY = m_region.y + m_region.height / 2;
    const double distance = std::min(m_region.height, (m_region.height / m_rows) * m_scrollRows);
    const double half = distance / 2;
    const QPointF upper(x, centerY - half);
    const QPointF lower(x, centerY + half);
    return down ? Path{lower, upper} : Path{upper, lower};
}
