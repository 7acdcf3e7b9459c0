#include "widgets/mylistview.h"

MyListView::MyListView(QWidget *parent)
    : QListView(parent)
{
}

void MyListView::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed(event);
}

void MyListView::dragEnterEvent(QDragEnterEvent *event)
{
    emit dragEnter(event);
}

void MyListView::dropEvent(QDropEvent *event)
{
    emit drop(event);
}
