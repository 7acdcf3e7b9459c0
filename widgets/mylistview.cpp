#include "widgets/mylistview.h"

#include "widgets/readablenamedelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

MyListView::MyListView(QWidget *parent)
    : QTreeView(parent)
{
    // A flat list: no tree lines, no expanding, and rows of one height, so that long lists lay out
    // quickly.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(true);
    // A fresh list is in the order it was built in, not sorted by a column.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setStretchLastSection(true);
    // The list holds file paths; names that are not UTF-8 are drawn readably.
    setItemDelegate(new ReadableNameDelegate(this));
}

void MyListView::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed(event);
    // The view has nothing of its own to do with Delete; the tab removes the selected rows.
    if (event->key() == Qt::Key_Delete)
        return;
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        emit menuRequested(keyboardMenuPos());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void MyListView::dragEnterEvent(QDragEnterEvent *event)
{
    emit dragEnter(event);
}

void MyListView::dropEvent(QDropEvent *event)
{
    emit drop(event);
}

void MyListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit menuRequested(keyboardMenuPos());
    else
        emit menuRequested(event->globalPos());
    event->accept();
}

QPoint MyListView::keyboardMenuPos() const
{
    const QRect rect = visualRect(currentIndex());
    const QPoint local = rect.isValid() ? rect.bottomLeft() : QPoint(0, 0);
    return viewport()->mapToGlobal(local);
}
