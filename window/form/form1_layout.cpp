// SPDX-License-Identifier: Apache-2.0
// The form description: every control of the main window with its design-time
// geometry, caption, items, state and tab order. Captions here are the
// designer's; the language switch replaces most of them right after.

#include "window/form/form1.h"

#include "core/protocol/codes.h"
#include "core/protocol/line_table.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

// The banner is compiled into this library; a static library's resources are
// registered by hand, and only from the global namespace.
static void registerResources()
{
    // CreateControls calls this first, before Image1 loads the banner from its resource path.
    Q_INIT_RESOURCE(resources);
}

namespace radioset {

namespace {

// The dynamic property that carries each control's designed tab number. collectTabStops reads it
// back; a widget without it is left out of the walk, together with all its children.
constexpr char kTabOrder[] = "TabOrder";

// Every control is created as a child of parent, with any extra arguments following the parent in
// its constructor. It is given its designer name as object name, so findChild and tests reach it,
// and it is placed at absolute geometry without a layout. A negative tab, the default, sets no tab
// property.
template <class W, class... Args>
W* place(QWidget* parent, const char* name, QRect geometry, int tab = -1, Args&&... args)
{
    auto* widget = new W(parent, std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    if (tab >= 0)
        widget->setProperty(kTabOrder, tab);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, QRect geometry, const QString& caption)
{
    // Labels get no tab number, so they never enter the tab walk.
    auto* widget = place<QLabel>(parent, name, geometry);
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setWordWrap(false);
    SetLabelCaption(widget, caption);
    return widget;
}

QGroupBox* group(QWidget* parent, const char* name, QRect geometry, const QString& caption, int tab)
{
    auto* widget = place<QGroupBox>(parent, name, geometry, tab);
    widget->setTitle(caption);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, QRect geometry, const QString& caption, int tab)
{
    auto* widget = place<QPushButton>(parent, name, geometry, tab);
    widget->setText(caption);
    // No button acts as the default button when it gets focus.
    widget->setAutoDefault(false);
    return widget;
}

ComboBox* combo(QWidget* parent, const char* name, QRect geometry, const QStringList& items, int selected, int tab)
{
    auto* widget = place<ComboBox>(parent, name, geometry, tab);
    widget->addItems(items);
    widget->setCurrentIndex(selected); // -1: no item and an empty text
    // setEditText also clears any typed text, so a list made without a selection shows nothing.
    if (selected < 0)
        widget->setEditText(QString());
    return widget;
}

QLineEdit* edit(QWidget* parent, const char* name, QRect geometry, const QString& text, int maxLength, int tab)
{
    auto* widget = place<QLineEdit>(parent, name, geometry, tab);
    // A maxLength of 0 keeps QLineEdit's default limit. The limit is set before the text, so a
    // longer text would be cut to it.
    if (maxLength > 0)
        widget->setMaxLength(maxLength);
    widget->setText(text);
    return widget;
}

// A frequency edit: typing stops at the limit, texts the program puts in
// (a loaded plan) are shown whole.
LimitedEdit* frequencyEdit(QWidget* parent, const QByteArray& name, QRect geometry, int tab)
{
    // The object name is the whole TxEdit<k> or RxEdit<k> name, which FindEdit searches for.
    return place<LimitedEdit>(parent, name.constData(), geometry, tab, 9);
}

UpDown* upDown(QWidget* parent, const char* name, QRect geometry, QLineEdit* associate, int tab)
{
    // Built without place because UpDown takes its associate edit and its range, here 1 to 255 in
    // steps of 1, at construction. It always gets a tab number.
    auto* widget = new UpDown(parent, associate, 1, 255, 1);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setProperty(kTabOrder, tab);
    return widget;
}

// The keyboard walks the controls in the designer's tab order: depth first,
// siblings by their tab number, pages of a page control in page order.
void collectTabStops(QWidget* widget, std::vector<QWidget*>& stops)
{
    // A page control's own children include its internal widgets. Walking pages->widget(i) visits
    // only the pages, in page order, even though the pages carry no tab number.
    if (auto* pages = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < pages->count(); ++i)
            collectTabStops(pages->widget(i), stops);
        return;
    }
    std::vector<QWidget*> children;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(kTabOrder).isValid())
            children.push_back(w);
    }
    // Sorting by tab number reorders siblings against creation order. For example, GroupBox8 (3)
    // comes before GroupBox12 (4) although GroupBox12 is made first. stable_sort keeps creation
    // order among equal numbers.
    std::stable_sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) {
        return a->property(kTabOrder).toInt() < b->property(kTabOrder).toInt();
    });
    for (QWidget* child : children) {
        // A widget that takes no Tab focus, such as a group box, is not a stop itself, but its
        // children are still walked.
        if (child->focusPolicy() & Qt::TabFocus)
            stops.push_back(child);
        collectTabStops(child, stops);
    }
}

// The line and module lists show the shared tables in their order, so a
// list index is a table index.
QStringList rateItems(const char* unit)
{
    // unit is appended to every rate: the line-setting list passes none, the module lists pass
    // "bps".
    QStringList items;
    for (const int rate : kLineRates)
        items << QString::number(rate) + QLatin1String(unit);
    return items;
}

template <std::size_t N>
QStringList namedItems(const std::array<const char*, N>& names)
{
    QStringList items;
    for (const char* name : names)
        items << QLatin1String(name);
    return items;
}

QStringList parityItems()
{
    return namedItems(kParityLabels);
}

} // namespace

// Only builds and places controls. No handler is connected yet, so the setCurrentIndex and
// setChecked calls here run none of the window's handlers.
void TForm1::CreateControls()
{
    registerResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("电台设置软件"));

    QFont font(QStringLiteral("Microsoft Sans Serif"));
    // The designer's face where it exists; otherwise WenQuanYi Micro Hei,
    // which is compact enough for the designed geometry and covers every
    // Chinese text of the window.
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("DejaVu Sans")});
    // A pixel size, not a point size, so the text keeps the size the pixel geometry was designed
    // for.
    font.setPixelSize(11);
    setFont(font);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(ClientArea);
    // Every top-level control is a child of ClientArea, which eventFilter relies on when it places
    // the status bar.
    QWidget* form = ClientArea;

    // Created first, so later siblings, which Qt stacks above earlier ones, cover the banner's
    // lower part. GroupBox1 and PageControl1 start at y 77 and 78, inside the banner's 105 pixels.
    Image1 = place<QLabel>(form, "Image1", {6, 0, 689, 105});
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(QStringLiteral(":/radioset/banner.jpg")));
    Image1->setScaledContents(false);

    // --- serial settings -------------------------------------------------
    GroupBox1 = group(form, "GroupBox1", {8, 77, 177, 185}, QStringLiteral("串口设置"), 0);
    Label1 = label(GroupBox1, "Label1", {16, 32, 45, 13}, QStringLiteral("串   口："));
    Label2 = label(GroupBox1, "Label2", {14, 56, 48, 13}, QStringLiteral("波特率："));
    Label3 = label(GroupBox1, "Label3", {14, 80, 48, 13}, QStringLiteral("数据位："));
    Label4 = label(GroupBox1, "Label4", {14, 104, 48, 13}, QStringLiteral("校验位："));
    Label5 = label(GroupBox1, "Label5", {14, 128, 48, 13}, QStringLiteral("停止位："));
    // Starts empty; Startup fills it with the ports it finds.
    ComboBox1 = combo(GroupBox1, "ComboBox1", {72, 24, 81, 21}, {}, -1, 0);
    // Index 3 is selected in the list, while the device's own rate is set separately with SetBaud
    // further down.
    ComboBox2 = combo(GroupBox1, "ComboBox2", {72, 48, 81, 21}, rateItems(""), 3, 1);
    // Index 1 is "8", the same byte size the device is given with SetByteSize below.
    ComboBox3 = combo(GroupBox1, "ComboBox3", {72, 72, 81, 21}, {"7", "8", "9"}, 1, 2);
    ComboBox4 = combo(GroupBox1, "ComboBox4", {72, 96, 81, 21}, parityItems(), 0, 3);
    ComboBox5 = combo(GroupBox1, "ComboBox5", {72, 120, 81, 21}, {"1", "2"}, 0, 4);
    Button1 = button(GroupBox1, "Button1", {64, 152, 75, 25}, QStringLiteral("打开"), 5);

    // --- pages -----------------------------------------------------------
    PageControl1 = place<QTabWidget>(form, "PageControl1", {191, 78, 505, 477}, 1);
    // Pages are made without a parent; addTab reparents each one to the page control.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("参数设置"));
    PageControl1->addTab(TabSheet2, QStringLiteral("频点设置"));
    PageControl1->addTab(TabSheet3, QStringLiteral("出厂设置"));
    PageControl1->setCurrentWidget(TabSheet1);

    // The constructor's rectangle is replaced at once by the 19-pixel strip along the bottom,
    // which eventFilter keeps in place across resizes.
    StatusBar1 = new StatusBar(form, {100, 200, 200, 50});
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 556, 701, 19);

    GroupBox13 = group(form, "GroupBox13", {8, 282, 177, 271}, QStringLiteral("检测电台"), 3);

    // --- parameter page --------------------------------------------------
    const QStringList rates = rateItems("bps");
    GroupBox2 = group(TabSheet1, "GroupBox2", {16, 8, 457, 65}, QStringLiteral("串口速率"), 0);
    GroupBox3 = group(TabSheet1, "GroupBox3", {16, 96, 457, 65}, QStringLiteral("空中速率"), 1);
    GroupBox4 = group(TabSheet1, "GroupBox4", {16, 184, 457, 65}, QStringLiteral("工作信道"), 2);
    GroupBox12 = group(TabSheet1, "GroupBox12", {16, 264, 457, 65}, QStringLiteral("功率等级"), 4);
    GroupBox8 = group(TabSheet1, "GroupBox8", {16, 344, 457, 89}, QStringLiteral("工作模式"), 3);

    // The module lists start with no selection. A detect reply copies ComboBox2's and ComboBox4's
    // indexes into ComboBox6 and ComboBox8, which works because each pair lists the same table in
    // the same order.
    ComboBox6 = combo(GroupBox2, "ComboBox6", {96, 29, 105, 21}, rates, -1, 0);
    Button3 = button(GroupBox2, "Button3", {16, 25, 75, 25}, QStringLiteral("读取"), 1);
    // Hidden from the start; its click handler is empty.
    Button3->setVisible(false);
    Button4 = button(GroupBox2, "Button4", {352, 25, 75, 25}, QStringLiteral("设置"), 2);
    ComboBox8 = combo(GroupBox2, "ComboBox8", {232, 28, 105, 21}, parityItems(), -1, 3);

    ComboBox7 = combo(GroupBox3, "ComboBox7", {184, 28, 137, 21}, rates, -1, 0);
    Button5 = button(GroupBox3, "Button5", {72, 24, 75, 25}, QStringLiteral("读取"), 1);
    Button6 = button(GroupBox3, "Button6", {352, 24, 75, 25}, QStringLiteral("设置"), 2);

    Button7 = button(GroupBox4, "Button7", {72, 25, 75, 25}, QStringLiteral("读取"), 0);
    Button8 = button(GroupBox4, "Button8", {352, 25, 75, 25}, QStringLiteral("设置"), 1);
    Edit1 = edit(GroupBox4, "Edit1", {184, 25, 121, 21}, QStringLiteral("1"), 0, 2);
    // Placed right after Edit1: x 305 is 184 + 121.
    UpDown1 = upDown(GroupBox4, "UpDown1", {305, 25, 16, 21}, Edit1, 3);

    Button23 = button(GroupBox12, "Button23", {72, 25, 75, 25}, QStringLiteral("读取"), 0);
    Button24 = button(GroupBox12, "Button24", {352, 25, 75, 25}, QStringLiteral("设置"), 1);
    ComboBox10 = combo(GroupBox12, "ComboBox10", {184, 28, 137, 21}, namedItems(kPowerNames), -1, 2);

    Label42 = label(GroupBox8, "Label42", {112, 58, 36, 13}, QStringLiteral("帧头："));
    Label43 = label(GroupBox8, "Label43", {288, 59, 46, 13}, QStringLiteral("（HEX）"));
    Button11 = button(GroupBox8, "Button11", {8, 9, 75, 25}, QStringLiteral("读取"), 0);
    Button11->setVisible(false);
    Button12 = button(GroupBox8, "Button12", {352, 17, 75, 25}, QStringLiteral("设置"), 1);
    ComboBox9 = combo(GroupBox8, "ComboBox9", {184, 23, 137, 21},
                      {QStringLiteral("透明转发模式"), QStringLiteral("帧头检测模式")}, -1, 2);
    // 2 is the length limit for the text, shown beside the "（HEX）" label.
    Edit3 = edit(GroupBox8, "Edit3", {184, 53, 97, 21}, QString(), 2, 3);
    // Edit3 and Button25 start disabled; nothing in this function enables them.
    Edit3->setEnabled(false);
    Button25 = button(GroupBox8, "Button25", {352, 52, 75, 25}, QStringLiteral("设置"), 4);
    Button25->setEnabled(false);

    // --- frequency page: two boxes of sixteen channels each --------------
    struct ChannelBox {
        // Reference members let one loop both create a box's controls and store them in the
        // window's own pointers.
        QGroupBox*& box;
        const char* name;
        int left;
        const char* caption;
        int tab;
        int first;
        QLabel*& txHeading;
        const char* txHeadingName;
        QLabel*& rxHeading;
        const char* rxHeadingName;
        QPushButton*& read;
        const char* readName;
        QPushButton*& set;
        const char* setName;
    };
    const ChannelBox channelBoxes[] = {
        {GroupBox5, "GroupBox5", 8, "1-16频点设置（单位：MHZ）", 0, 1, Label6, "Label6", Label23, "Label23", Button13,
         "Button13", Button14, "Button14"},
        {GroupBox6, "GroupBox6", 256, "17-32频点设置（单位：MHZ）", 1, 17, Label24, "Label24", Label41, "Label41",
         Button15, "Button15", Button16, "Button16"},
    };
    for (const ChannelBox& half : channelBoxes) {
        // Captions here are plain UTF-8 byte strings, so they are converted with fromUtf8 rather
        // than QStringLiteral.
        half.box = group(TabSheet2, half.name, {half.left, 0, 233, 449}, QString::fromUtf8(half.caption), half.tab);
        half.txHeading = label(half.box, half.txHeadingName, {56, 16, 48, 13}, QStringLiteral("发送频点"));
        half.rxHeading = label(half.box, half.rxHeadingName, {136, 16, 48, 13}, QStringLiteral("接收频点"));
        for (int j = 1; j <= 16; ++j) {
            // k is the channel number: 1..16 in the first box, 17..32 in the second.
            const int k = half.first + j - 1;
            // Row labels continue the designer's numbering. Channels 1..16 get Label7..Label22 and
            // 17..32 get Label25..Label40, which skips the headings Label23 and Label24; for
            // example, k 17 gives Label25.
            const int rowLabel = k <= 16 ? k + 6 : k + 8;
            const QByteArray labelName = "Label" + QByteArray::number(rowLabel);
            // One-digit channels get an 18-pixel label, two-digit ones 24.
            label(half.box, labelName.constData(), {16, 36 + 24 * (j - 1), k <= 9 ? 18 : 24, 13},
                  QString::number(k) + QStringLiteral("："));
            const QByteArray txName = "TxEdit" + QByteArray::number(k);
            const QByteArray rxName = "RxEdit" + QByteArray::number(k);
            // Rows are 24 pixels apart. Tab numbers run down the transmit column 0..15, then the
            // receive column 16..31, then Read 32 and Set 33, so Tab walks every transmit edit of
            // a box before its receive edits.
            frequencyEdit(half.box, txName, {48, 32 + 24 * (j - 1), 73, 21}, j - 1);
            frequencyEdit(half.box, rxName, {136, 32 + 24 * (j - 1), 73, 21}, 15 + j);
        }
        half.read = button(half.box, half.readName, {32, 418, 75, 25}, QStringLiteral("读取"), 32);
        half.set = button(half.box, half.setName, {136, 418, 75, 25}, QStringLiteral("设置"), 33);
    }

    // --- factory page ----------------------------------------------------
    GroupBox7 = group(TabSheet3, "GroupBox7", {8, 8, 481, 105}, QStringLiteral("测试模式"), 0);
    Button9 = button(GroupBox7, "Button9", {40, 24, 75, 25}, QStringLiteral("载波测试"), 0);
    Button10 = button(GroupBox7, "Button10", {168, 24, 75, 25}, QStringLiteral("01码测试"), 1);
    Button17 = button(GroupBox7, "Button17", {40, 64, 75, 25}, QStringLiteral("接收测试"), 2);
    Button18 = button(GroupBox7, "Button18", {352, 32, 75, 41}, QStringLiteral("停止测试"), 3);
    Edit2 = edit(GroupBox7, "Edit2", {168, 67, 81, 21}, QString(), 0, 4);
    Edit2->setVisible(false);
    GroupBox9 = group(TabSheet3, "GroupBox9", {8, 120, 481, 161}, QStringLiteral("频率调整"), 1);
    // GroupBox10 and GroupBox11 are nested inside GroupBox9, and the tab walk descends into them
    // in turn.
    GroupBox10 = group(GroupBox9, "GroupBox10", {112, 16, 249, 65}, QStringLiteral("0.1KHZ步进调整"), 0);
    Button19 = button(GroupBox10, "Button19", {24, 24, 75, 25}, QStringLiteral("增加"), 0);
    Button20 = button(GroupBox10, "Button20", {144, 24, 75, 25}, QStringLiteral("减少"), 1);
    GroupBox11 = group(GroupBox9, "GroupBox11", {112, 88, 249, 65}, QStringLiteral("1KHZ步进调整"), 1);
    Button21 = button(GroupBox11, "Button21", {24, 24, 75, 25}, QStringLiteral("增加"), 0);
    Button22 = button(GroupBox11, "Button22", {144, 24, 75, 25}, QStringLiteral("减少"), 1);
    GroupBox14 = group(TabSheet3, "GroupBox14", {8, 288, 481, 65}, QStringLiteral("工作信道"), 2);
    Button26 = button(GroupBox14, "Button26", {72, 25, 75, 25}, QStringLiteral("读取"), 0);
    Button27 = button(GroupBox14, "Button27", {352, 25, 75, 25}, QStringLiteral("设置"), 1);
    Edit4 = edit(GroupBox14, "Edit4", {184, 25, 121, 21}, QStringLiteral("1"), 0, 2);
    UpDown2 = upDown(GroupBox14, "UpDown2", {305, 25, 16, 21}, Edit4, 3);

    // --- radio detection -------------------------------------------------
    Button2 = button(GroupBox13, "Button2", {48, 24, 75, 49}, QStringLiteral("检测电台"), 0);
    Memo1 = new Memo(GroupBox13, 5000);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 80, 161, 185);
    // Memo1 is not made through place, so its tab number is set by hand; it follows Button2 (0) in
    // the walk.
    Memo1->setProperty(kTabOrder, 1);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab leaves the memo instead of inserting a tab character, so the keyboard walk is not stuck
    // there.
    Memo1->setTabChangesFocus(true);

    // --- menu ------------------------------------------------------------
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    // Each menu gets two object names: the menu has its designer name, and its menu-bar action has
    // that name with "Item" appended, for example N1 and N1Item.
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return m;
    };
    auto item = [](QMenu* parent, const char* name, const QString& caption, bool checkable) {
        QAction* a = parent->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    N1 = menu("N1", QStringLiteral("语言"));
    N2 = item(N1, "N2", QStringLiteral("简体中文"), true);
    N3 = item(N1, "N3", QStringLiteral("繁體中文"), true);
    English1 = item(N1, "English1", QStringLiteral("English"), true);
    // Only the three language items are checkable. English1 starts checked, matching the English
    // that Startup switches to.
    English1->setChecked(true);
    N4 = menu("N4", QStringLiteral("频点参数"));
    N5 = item(N4, "N5", QStringLiteral("保存配置..."), false);
    N6 = item(N4, "N6", QStringLiteral("读取配置..."), false);
    N7 = menu("N7", QStringLiteral("关于"));
    N8 = item(N7, "N8", QStringLiteral("关于..."), false);

    // --- non-visual components -------------------------------------------
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // 1000 ms is only the designed value, and nothing starts Timer1 here. StartDetection sets 500
    // ms before every sweep.
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);
    // Timer2 runs from the start at 100 ms. Its first timeout clears ReceiveHold and stops it;
    // after that, ReceivePackage restarts it at 300 ms.
    Timer2->start();

    // Built from ports_, which the constructor's initialiser list sets before CreateControls runs.
    ZelCommDevice1 = new TZelCommDevice(ports_, this);
    ZelCommDevice1->setObjectName(QStringLiteral("ZelCommDevice1"));
    // Port 1 until Startup sets the number of the first listed port, when there is one.
    ZelCommDevice1->SetPortNo(1);
    ZelCommDevice1->SetBaud(br9600);
    ZelCommDevice1->SetByteSize(8);

    SaveDialog1 = {FileDialogRequest::Save, QStringLiteral("*.ini|*.ini")};
    OpenDialog1 = {FileDialogRequest::Open, QStringLiteral("*.ini|*.ini|所有文件|*.*")};

    // --- window ----------------------------------------------------------
    std::vector<QWidget*> stops;
    collectTabStops(form, stops);
    // Tab order is set only once every control exists; each setTabOrder call chains one stop to
    // the next in walk order.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);

    move(320, 118);
    // The extra height holds the menu bar and leaves 575 pixels for the client area, which puts
    // the status bar at y 556.
    resize(701, 575 + MainMenu1->sizeHint().height());
}

} // namespace radioset
