/*
 * Sorts the focusable controls by top edge, cuts that list into rows, sorts each row by left edge
 * and links neighbours across the whole result.
 */
#include "runtime/posix/tab_order_qt.h"

#include <QWidget>

#include <algorithm>

namespace runtime {

void followScreenOrder(std::vector<QWidget*> controls) {
    std::erase_if(controls, [](QWidget* w) { return !w || w->focusPolicy() == Qt::NoFocus; });
    std::stable_sort(controls.begin(), controls.end(),
                     [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::vector<QWidget*> order;
    order.reserve(controls.size());
    for (auto row = controls.begin(); row != controls.end();) {
        // A first control at y 10 with height 20 gives 20: a top at 19 joins its row, one at 20
        // starts the next.
        const int middle = (*row)->y() + (*row)->height() / 2;
        auto end =
            std::find_if(row, controls.end(), [middle](QWidget* w) { return w->y() >= middle; });
        std::vector<QWidget*> cells(row, end);
        std::stable_sort(cells.begin(), cells.end(),
                         [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        order.insert(order.end(), cells.begin(), cells.end());
        row = end;
    }
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace runtime
