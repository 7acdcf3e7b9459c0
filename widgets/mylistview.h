#pragma once

#include <QTreeView>

// The file list of the batch tabs: one row per file, with the columns of its model, sortable by a
// click on a column's header. Every key first becomes the keyPressed signal, so the tab can act
// on Delete and Enter; Delete is the tab's alone, every other key then reaches the view for its
// navigation and selection. Drag-enter and drop only become signals: the view never inserts
// dropped data itself, so the tab alone decides what is listed. The context menu, by the mouse,
// the menu key or Shift+F10, becomes menuRequested at the place it should open.
class MyListView : public QTreeView
{
    Q_OBJECT

public:
    explicit MyListView(QWidget *parent = nullptr);

signals:
    void keyPressed(QKeyEvent *event);
    void dragEnter(QDragEnterEvent *event);
    void drop(QDropEvent *event);
    void menuRequested(const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Where a menu opened from the keyboard belongs: at the current row, or the list's corner.
    QPoint keyboardMenuPos() const;
};
