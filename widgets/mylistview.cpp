#include "widgets/mylistview.h"

#include "widgets/readablenamedelegate.h"

#include <QKeyEvent>

MyListView::MyListView(QWidget *parent)
    : QListView(parent)
{
    // The list holds file paths; names that are not UTF-8 are drawn readably.
    setItemDelegate(new ReadableNameDelegate(this));
}

void MyListView::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed(event);
    // The view has nothing of its own to do with Delete; the tab removes the selected rows.
    if (event->key() == Qt::Key_Delete)
        return;
    QListView::keyPressEvent(event);
}

void MyListView::dragEnterEvent(QDragEnterEvent *event)
{
    emit dragEnter(event);
}

void MyListView::dropEvent(QDropEvent *event)
{
    emit drop(event);
}
