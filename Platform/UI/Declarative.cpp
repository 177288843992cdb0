/*
 * Implements change signals and read tracking for observable models, the builders and chainable
 * modifiers that fill in Node values, and text dumps and searches over node trees. ChangeSignal
 * keeps subscribers tagged with tokens. ObservableObject::noteRead reports each read to the
 * innermost ObservationScope through a file-static pointer: a scope sets that pointer when
 * constructed and restores the previous one when destroyed. Builders set a kind and a few fields
 * on a fresh Node, and modifiers assign one field and return the node. dumpNodes and findNode walk
 * the same child lists in the same depth-first order, and nodeLine renders each node as one line.
 */
#include "Platform/UI/Declarative.hpp"

#include "Platform/UI/Image.hpp"
#include "Platform/UI/ViewDump.hpp"

#include <algorithm>
#include <sstream>

namespace platform::ui {

// Observation ------------------------------------------------------------------------

ChangeSignal::Token ChangeSignal::subscribe(std::function<void()> subscriber) {
    // Tokens start at 1 and grow by one per subscription, so unsubscribe can name one entry. The
    // function is boxed in a shared_ptr so the snapshot taken in send copies pointers, not the
    // functions.
    const Token token = next_++;
    subscribers_.emplace_back(token, std::make_shared<std::function<void()>>(std::move(subscriber)));
    return token;
}

void ChangeSignal::unsubscribe(Token token) {
    // Removes every entry with this token. An unknown or already removed token changes nothing.
    std::erase_if(subscribers_, [token](const auto& entry) { return entry.first == token; });
}

void ChangeSignal::send() {
    // Subscribers may subscribe or unsubscribe (themselves or others) while told.
    const auto snapshot = subscribers_;
    for (const auto& [token, subscriber] : snapshot) {
        // A subscriber removed by an earlier one in this same send is no longer in subscribers_
        // and is skipped. The lookup scans the live list once per snapshot entry.
        const bool still = std::any_of(subscribers_.begin(), subscribers_.end(),
                                       [token](const auto& entry) { return entry.first == token; });
        // An empty std::function is stored but never called.
        if (still && *subscriber) (*subscriber)();
    }
}

namespace {
// The innermost observation scope. Main thread only, as all interface state.
ObservationScope*& currentScope() {
    // Null while no scope is open; noteRead then reports nothing.
    static ObservationScope* scope = nullptr;
    return scope;
}
} // namespace

// The signal lives in a shared_ptr so changeSignal() can hand it to observers that outlive the
// model.
ObservableObject::ObservableObject() : signal_(std::make_shared<ChangeSignal>()) {}

ObservableObject::~ObservableObject() = default;

void ObservableObject::noteRead() const {
    // Only the innermost scope hears the read. Reads outside any scope, or in a scope with an
    // empty callback, are dropped.
    if (auto* scope = currentScope(); scope && scope->onRead_) scope->onRead_(*this);
}

ObservationScope::ObservationScope(std::function<void(const ObservableObject&)> onRead)
    : onRead_(std::move(onRead)), outer_(currentScope()) {
    currentScope() = this;
}

// Restores the enclosing scope, or null for the outermost one.
ObservationScope::~ObservationScope() { currentScope() = outer_; }

// Node: builders -------------------------------------------------------------------------

Node::Node() = default;
// The special members are defined here, where NodePresentation, held by value in presentations, is
// a complete type.
Node::Node(Kind kind) : kind(kind) {}
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

namespace {
// Shared by the container builders: sets the kind and takes the child list.
Node withChildren(Node::Kind kind, std::vector<Node> children) {
    Node node(kind);
    node.children = std::move(children);
    return node;
}
// Shared by the builders whose main content is one string (text, title, placeholder or image
// name).
Node withText(Node::Kind kind, std::string text) {
    Node node(kind);
    node.textContent = std::move(text);
    return node;
}
} // namespace

Node Node::empty() { return Node(Kind::empty); }

Node Node::group(std::vector<Node> children) { return withChildren(Kind::group, std::move(children)); }

Node Node::vstack(std::vector<Node> children, HorizontalAlignment alignment, std::optional<double> spacing) {
    // The alignment is stored in horizontalAlignment and spacing in spacing; verticalAlignment
    // keeps its default.
    auto node = withChildren(Kind::vstack, std::move(children));
    node.horizontalAlignment = alignment;
    node.spacing = spacing;
    return node;
}

Node Node::hstack(std::vector<Node> children, VerticalAlignment alignment, std::optional<double> spacing) {
    auto node = withChildren(Kind::hstack, std::move(children));
    node.verticalAlignment = alignment;
    node.spacing = spacing;
    return node;
}

// A zstack records only a horizontal alignment and no spacing.
Node Node::zstack(std::vector<Node> children, HorizontalAlignment alignment) {
    auto node = withChildren(Kind::zstack, std::move(children));
    node.horizontalAlignment = alignment;
    return node;
}
// typeName() and the dump name this node after the hosted object's typeName().
Node Node::representable(std::shared_ptr<ViewControllerRepresentable> representable) {
    Node node(Kind::representable);
    node.hosted = std::move(representable);
    return node;
}

Node Node::spacer(std::optional<double> minLength) {
    Node node(Kind::spacer);
    node.minLength = minLength;
    return node;
}

Node Node::divider() { return Node(Kind::divider); }

Node Node::text(std::string text) { return withText(Kind::text, std::move(text)); }

Node Node::image(std::string name) { return withText(Kind::image, std::move(name)); }

// The Image goes in madeImage and textContent stays empty. nodeLine prefers madeImage when it is
// set.
Node Node::image(std::shared_ptr<Image> image) {
    Node node(Kind::image);
    node.madeImage = std::move(image);
    return node;
}

// System and named images share Kind::image; only isSystemImage tells them apart.
Node Node::systemImage(std::string name) {
    auto node = withText(Kind::image, std::move(name));
    node.isSystemImage = true;
    return node;
}

// The symbol name is kept apart from the title; the dump writes it as image=system:<symbol>.
Node Node::label(std::string title, std::string systemImage) {
    auto node = withText(Kind::label, std::move(title));
    node.symbol = std::move(systemImage);
    return node;
}

Node Node::button(std::string title, std::function<void()> action) {
    auto node = withText(Kind::button, std::move(title));
    node.action = std::move(action);
    return node;
}

// textContent stays empty, so displayedText falls back to the single label node's text.
Node Node::button(Node label, std::function<void()> action) {
    Node node(Kind::button);
    node.labelNodes.push_back(std::move(label));
    node.action = std::move(action);
    return node;
}

Node Node::list(std::vector<Node> content) { return withChildren(Kind::list, std::move(content)); }

Node Node::section(std::vector<Node> rows, std::optional<Node> header, std::optional<Node> footer) {
    auto node = withChildren(Kind::section, std::move(rows));
    // A header and a footer are each kept as a vector of zero or one node, so dumpTree and search
    // can walk them like other child lists.
    if (header) node.header.push_back(std::move(*header));
    if (footer) node.footer.push_back(std::move(*footer));
    return node;
}

Node Node::section(std::string headerTitle, std::vector<Node> rows) {
    // The title becomes a text node used as the header, with no footer.
    return section(std::move(rows), text(std::move(headerTitle)));
}

Node Node::forEach(std::vector<Node> rows) { return withChildren(Kind::forEach, std::move(rows)); }

Node Node::toggle(std::string label, Binding<bool> isOn) {
    auto node = withText(Kind::toggle, std::move(label));
    node.boolBinding = std::move(isOn);
    return node;
}

Node Node::textField(std::string title, Binding<std::string> text) {
    auto node = withText(Kind::textField, std::move(title));
    node.textBinding = std::move(text);
    return node;
}

Node Node::secureField(std::string title, Binding<std::string> text) {
    auto node = withText(Kind::secureField, std::move(title));
    node.textBinding = std::move(text);
    return node;
}

Node Node::navigationLink(std::string title, std::function<Node()> destination,
                          std::optional<Binding<bool>> isActive) {
    auto node = withText(Kind::navigationLink, std::move(title));
    node.destination = std::move(destination);
    // With no isActive the optional binding stays nullopt, and the dump never writes "active".
    node.boolBinding = std::move(isActive);
    return node;
}

Node Node::navigationLink(Node label, std::function<Node()> destination, std::optional<Binding<bool>> isActive) {
    Node node(Kind::navigationLink);
    node.labelNodes.push_back(std::move(label));
    node.destination = std::move(destination);
    node.boolBinding = std::move(isActive);
    return node;
}

// The content becomes the container's single child.
Node Node::navigationView(Node content) { return withChildren(Kind::navigationView, {std::move(content)}); }

// The menu's title is in textContent and its items are its children, so the dump writes the title
// and then the items, indented.
Node Node::menu(std::string title, std::vector<Node> items) {
    auto node = withChildren(Kind::menu, std::move(items));
    node.textContent = std::move(title);
    return node;
}

Node Node::menu(Node label, std::vector<Node> items) {
    auto node = withChildren(Kind::menu, std::move(items));
    node.labelNodes.push_back(std::move(label));
    return node;
}

// The options are children, the label is textContent, and the selection binding holds the chosen
// option's tag.
Node Node::picker(std::string label, std::vector<Node> options, Binding<std::string> selection) {
    auto node = withChildren(Kind::picker, std::move(options));
    node.textContent = std::move(label);
    node.textBinding = std::move(selection);
    return node;
}

Node Node::progressView(std::string label) { return withText(Kind::progressView, std::move(label)); }

Node Node::scrollView(std::vector<Node> content, bool showsIndicators) {
    auto node = withChildren(Kind::scrollView, std::move(content));
    node.showsIndicators = showsIndicators;
    return node;
}

// Node: modifiers ------------------------------------------------------------------------

Node& Node::accessibilityIdentifier(std::string id) {
    identifier = std::move(id);
    return *this;
}
Node& Node::accessibilityLabel(std::string label) {
    accessibilityText = std::move(label);
    return *this;
}
Node& Node::foregroundColor(Color color) {
    foreground = color;
    return *this;
}
Node& Node::font(Font value) {
    textFont = std::move(value);
    return *this;
}
// Expands to equal insets on all four edges.
Node& Node::padding(double all) { return padding(EdgeInsets{all, all, all, all}); }
Node& Node::padding(EdgeInsets insets) {
    paddingInsets = insets;
    return *this;
}
// Both axes are assigned, so passing nullopt for one clears any earlier value on that axis.
Node& Node::frame(std::optional<double> w, std::optional<double> h) {
    width = w;
    height = h;
    return *this;
}
Node& Node::frame(FlexibleFrame value) {
    flexibleFrame = value;
    return *this;
}
Node& Node::fixedSize(bool horizontal, bool vertical) {
    fixedWidth = horizontal;
    fixedHeight = vertical;
    return *this;
}
Node& Node::background(Color color) {
    backgroundColor = color;
    return *this;
}
Node& Node::cornerRadius(double radius) {
    corner = radius;
    return *this;
}
Node& Node::border(Color color, double w) {
    borderColor = color;
    borderWidth = w;
    return *this;
}
Node& Node::opacity(double value) {
    alpha = value;
    return *this;
}
Node& Node::hidden(bool value) {
    isHidden = value;
    return *this;
}
Node& Node::disabled(bool value) {
    isDisabled = value;
    return *this;
}
Node& Node::lineLimit(std::optional<int> value) {
    // nullopt is stored as 0, meaning as many lines as needed. nodeLine writes lineLimit only when
    // lines > 0, so 0 and negative values are not dumped.
    lines = value.value_or(0);
    return *this;
}
Node& Node::minimumScaleFactor(double factor) {
    scaleFactor = factor;
    return *this;
}
Node& Node::keyboardType(KeyboardType type) {
    keyboard = type;
    return *this;
}
Node& Node::autocapitalization(TextAutocapitalizationType type) {
    capitalization = type;
    return *this;
}
Node& Node::autocorrectionDisabled(bool value) {
    noAutocorrection = value;
    return *this;
}
Node& Node::role(ButtonRole value) {
    buttonRole = value;
    return *this;
}
Node& Node::id(std::string value) {
    identity = std::move(value);
    return *this;
}
Node& Node::tag(std::string value) {
    tagValue = std::move(value);
    return *this;
}
Node& Node::onAppear(std::function<void()> value) {
    appearAction = std::move(value);
    return *this;
}
Node& Node::onDisappear(std::function<void()> value) {
    disappearAction = std::move(value);
    return *this;
}
Node& Node::onTapGesture(std::function<void()> value) {
    tapAction = std::move(value);
    return *this;
}
Node& Node::onSubmit(std::function<void()> value) {
    submitAction = std::move(value);
    return *this;
}
Node& Node::onDelete(std::function<void(const IndexSet&)> value) {
    deleteAction = std::move(value);
    return *this;
}
Node& Node::swipeActions(std::vector<Node> buttons) {
    swipeButtons = std::move(buttons);
    return *this;
}
Node& Node::listStyle(ListStyle value) {
    style = value;
    return *this;
}
Node& Node::navigationTitle(std::string value) {
    title = std::move(value);
    return *this;
}
Node& Node::toolbar(std::vector<Node> leading, std::vector<Node> trailing) {
    toolbarLeading = std::move(leading);
    toolbarTrailing = std::move(trailing);
    return *this;
}
// Each presentation modifier appends, so one node can carry several presentations, and the dump
// lists them in the order they were added.
Node& Node::alert(std::string alertTitle, Binding<bool> isPresented, std::vector<Node> buttons,
                  std::optional<std::string> message) {
    NodePresentation presentation;
    presentation.kind = NodePresentation::Kind::alert;
    presentation.title = std::move(alertTitle);
    presentation.message = std::move(message);
    presentation.isPresented = std::move(isPresented);
    presentation.buttons = std::move(buttons);
    presentations.push_back(std::move(presentation));
    return *this;
}
Node& Node::sheet(Binding<bool> isPresented, std::function<Node()> content, std::function<void()> onDismiss) {
    NodePresentation presentation;
    presentation.kind = NodePresentation::Kind::sheet;
    presentation.isPresented = std::move(isPresented);
    presentation.content = std::move(content);
    presentation.onDismiss = std::move(onDismiss);
    presentations.push_back(std::move(presentation));
    return *this;
}
Node& Node::fullScreenCover(Binding<bool> isPresented, std::function<Node()> content,
                            std::function<void()> onDismiss) {
    // Built as a sheet, then the entry sheet() has just appended is retagged. This relies on sheet
    // pushing exactly one presentation at the back.
    sheet(std::move(isPresented), std::move(content), std::move(onDismiss));
    presentations.back().kind = NodePresentation::Kind::fullScreenCover;
    return *this;
}
Node& Node::confirmationDialog(std::string dialogTitle, Binding<bool> isPresented, std::vector<Node> buttons,
                               std::optional<std::string> message) {
    NodePresentation presentation;
    presentation.kind = NodePresentation::Kind::confirmationDialog;
    presentation.title = std::move(dialogTitle);
    presentation.message = std::move(message);
    presentation.isPresented = std::move(isPresented);
    presentation.buttons = std::move(buttons);
    presentations.push_back(std::move(presentation));
    return *this;
}
Node& Node::progressViewStyle(ProgressViewStyle value) {
    progressStyle = value;
    return *this;
}
Node& Node::tint(Color color) {
    tintColor = color;
    return *this;
}
Node& Node::scaleEffect(double factor) {
    scale = factor;
    return *this;
}
Node& Node::attribute(std::string key, std::string value) {
    // Setting a key again overwrites its value. Because std::map keeps keys sorted, the dump lists
    // attributes in key order, not the order they were set.
    attributes[std::move(key)] = std::move(value);
    return *this;
}

// Node: description ---------------------------------------------------------------------

std::string Node::displayedText() const {
    // Text fields and secure fields are left out: their textContent is a placeholder, which
    // nodeLine writes separately as placeholder=.
    switch (kind) {
    case Kind::text:
    case Kind::label:
    case Kind::toggle:
    case Kind::picker:
    case Kind::progressView:
        return textContent;
    case Kind::button:
    case Kind::navigationLink:
    case Kind::menu:
        // Example: button(Node::text("Save"), f) has an empty textContent and one text label node,
        // so it yields "Save". A label node that is an hstack yields "".
        if (!textContent.empty()) return textContent;
        // A label of one text (or a label) stands for the title.
        if (labelNodes.size() == 1 &&
            (labelNodes.front().kind == Kind::text || labelNodes.front().kind == Kind::label)) {
            return labelNodes.front().textContent;
        }
        return {};
    default:
        return {};
    }
}

std::string Node::typeName() const {
    switch (kind) {
    case Kind::empty: return "EmptyView";
    case Kind::group: return "Group";
    case Kind::vstack: return "VStack";
    case Kind::hstack: return "HStack";
    case Kind::zstack: return "ZStack";
    case Kind::spacer: return "Spacer";
    case Kind::divider: return "Divider";
    case Kind::text: return "Text";
    case Kind::image: return "Image";
    case Kind::label: return "Label";
    case Kind::button: return "Button";
    case Kind::list: return "List";
    case Kind::section: return "Section";
    case Kind::forEach: return "ForEach";
    case Kind::toggle: return "Toggle";
    case Kind::textField: return "TextField";
    case Kind::secureField: return "SecureField";
    case Kind::navigationLink: return "NavigationLink";
    case Kind::navigationView: return "NavigationView";
    case Kind::menu: return "Menu";
    case Kind::picker: return "Picker";
    case Kind::progressView: return "ProgressView";
    case Kind::scrollView: return "ScrollView";
    // A representable with no hosted object falls back to the generic name.
    case Kind::representable: return hosted ? hosted->typeName() : "ViewControllerRepresentable";
    }
    // Reached only for a Kind value outside the listed enumerators.
    return "Node";
}

// Dump -----------------------------------------------------------------------------------------

namespace {

std::string alignmentName(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading: return "leading";
    case HorizontalAlignment::center: return "center";
    case HorizontalAlignment::trailing: return "trailing";
    }
    return {};
}

std::string alignmentName(VerticalAlignment alignment) {
    switch (alignment) {
    case VerticalAlignment::top: return "top";
    case VerticalAlignment::center: return "center";
    case VerticalAlignment::bottom: return "bottom";
    }
    return {};
}

std::string listStyleName(ListStyle style) {
    switch (style) {
    case ListStyle::automatic: return "automatic";
    case ListStyle::plain: return "plain";
    case ListStyle::grouped: return "grouped";
    case ListStyle::insetGrouped: return "insetGrouped";
    }
    return {};
}

std::string presentationName(NodePresentation::Kind kind) {
    switch (kind) {
    case NodePresentation::Kind::alert: return "alert";
    case NodePresentation::Kind::sheet: return "sheet";
    case NodePresentation::Kind::confirmationDialog: return "confirmationDialog";
    case NodePresentation::Kind::fullScreenCover: return "fullScreenCover";
    }
    return {};
}

/// A maximum as dumps write it: "-" for none, "inf" without bound.
std::string boundText(const std::optional<double>& bound) {
    if (!bound) return "-";
    // kUnbounded is positive infinity, so an unbounded maximum compares equal and is written as
    // "inf".
    return *bound == kUnbounded ? "inf" : dumpNumber(*bound);
}

std::string insetsText(const EdgeInsets& insets) {
    // The order is top, left, bottom, right, whatever order the EdgeInsets fields have.
    return dumpNumber(insets.top) + "," + dumpNumber(insets.left) + "," + dumpNumber(insets.bottom) + "," +
           dumpNumber(insets.right);
}

std::string nodeLine(const Node& node) {
    using Kind = Node::Kind;
    // Parts are collected in a fixed order (type, identifier, identity, label, text, kind-specific
    // state, then modifiers) and joined by single spaces at the end.
    std::vector<std::string> parts{node.typeName()};
    if (!node.identifier.empty()) parts.push_back("id=" + node.identifier);
    if (!node.identity.empty()) parts.push_back("#" + node.identity);
    const auto text = node.displayedText();
    // An accessibility label equal to the displayed text is left out so the same words are not
    // written twice.
    if (!node.accessibilityText.empty() && node.accessibilityText != text) {
        parts.push_back("label=" + node.accessibilityText);
    }
    if (!text.empty()) parts.push_back(dumpQuoted(text));

    switch (node.kind) {
    case Kind::vstack:
    case Kind::zstack:
        // Center is the default and is not written; only leading or trailing appear.
        if (node.horizontalAlignment != HorizontalAlignment::center) {
            parts.push_back("alignment=" + alignmentName(node.horizontalAlignment));
        }
        break;
    case Kind::hstack:
        if (node.verticalAlignment != VerticalAlignment::center) {
            parts.push_back("alignment=" + alignmentName(node.verticalAlignment));
        }
        break;
    case Kind::spacer:
        if (node.minLength) parts.push_back("minLength=" + dumpNumber(*node.minLength));
        break;
    case Kind::image:
        if (node.madeImage) {
            parts.push_back("image=" + node.madeImage->description());
        } else {
            parts.push_back(std::string("image=") + (node.isSystemImage ? "system:" : "named:") + node.textContent);
        }
        break;
    case Kind::label:
        if (!node.symbol.empty()) parts.push_back("image=system:" + node.symbol);
        break;
    case Kind::toggle:
        // A toggle with no binding is dumped as "off".
        parts.emplace_back(node.boolBinding && node.boolBinding->get() ? "on" : "off");
        break;
    case Kind::textField:
    case Kind::secureField: {
        const auto value = node.textBinding ? node.textBinding->get() : std::string{};
        if (!node.textContent.empty()) parts.push_back("placeholder=" + dumpQuoted(node.textContent));
        if (!value.empty()) {
            // A secure value is masked with one '*' per byte of the string, so a character encoded
            // in several bytes shows as several stars.
            parts.push_back("text=" + dumpQuoted(node.kind == Kind::secureField ? std::string(value.size(), '*')
                                                                                 : value));
        }
        break;
    }
    case Kind::picker:
        if (node.textBinding) parts.push_back("selection=" + dumpQuoted(node.textBinding->get()));
        break;
    case Kind::navigationLink:
        if (node.boolBinding && node.boolBinding->get()) parts.emplace_back("active");
        break;
    case Kind::list:
        if (node.style != ListStyle::automatic) parts.push_back("style=" + listStyleName(node.style));
        break;
    case Kind::progressView:
        if (node.progressStyle == ProgressViewStyle::circular) parts.emplace_back("style=circular");
        break;
    case Kind::scrollView:
        if (!node.showsIndicators) parts.emplace_back("indicators=hidden");
        break;
    default: break;
    }
    // Spacing, role, font, colours and the other modifiers below are written for every kind that
    // has them set, not only for stacks.
    if (node.spacing) parts.push_back("spacing=" + dumpNumber(*node.spacing));
    if (node.buttonRole == ButtonRole::destructive) parts.emplace_back("role=destructive");
    if (node.buttonRole == ButtonRole::cancel) parts.emplace_back("role=cancel");
    if (!node.tagValue.empty()) parts.push_back("tag=" + dumpQuoted(node.tagValue));
    if (node.textFont) parts.push_back("font=" + node.textFont->description());
    if (node.foreground) parts.push_back("color=" + node.foreground->hexString());
    if (node.backgroundColor) parts.push_back("background=" + node.backgroundColor->hexString());
    if (node.paddingInsets) parts.push_back("padding=" + insetsText(*node.paddingInsets));
    if (node.width || node.height) {
        // An axis with no fixed size is written as "-", so a fixed width alone reads
        // frame=<width>x-.
        parts.push_back("frame=" + (node.width ? dumpNumber(*node.width) : std::string("-")) + "x" +
                        (node.height ? dumpNumber(*node.height) : std::string("-")));
    }
    if (const auto& flexible = node.flexibleFrame) {
        parts.push_back("maxFrame=" + boundText(flexible->maxWidth) + "x" + boundText(flexible->maxHeight) + "," +
                        alignmentName(flexible->alignment));
    }
    if (node.fixedWidth || node.fixedHeight) {
        parts.push_back(std::string("fixedSize=") +
                        (node.fixedWidth && node.fixedHeight ? "both" : node.fixedWidth ? "horizontal" : "vertical"));
    }
    if (node.corner) parts.push_back("cornerRadius=" + dumpNumber(*node.corner));
    if (node.borderColor) {
        // The border width is written after a colon, next to the colour.
        parts.push_back("border=" + node.borderColor->hexString() + ":" + dumpNumber(node.borderWidth));
    }
    if (node.alpha) parts.push_back("opacity=" + dumpNumber(*node.alpha));
    if (node.tintColor) parts.push_back("tint=" + node.tintColor->hexString());
    if (node.scale) parts.push_back("scale=" + dumpNumber(*node.scale));
    if (node.lines > 0) parts.push_back("lineLimit=" + std::to_string(node.lines));
    if (node.scaleFactor) parts.push_back("minimumScaleFactor=" + dumpNumber(*node.scaleFactor));
    if (node.title) parts.push_back("title=" + dumpQuoted(*node.title));
    for (const auto& presentation : node.presentations) {
        std::string part = presentationName(presentation.kind);
        if (!presentation.title.empty()) part += "=" + dumpQuoted(presentation.title);
        // An empty isPresented binding reads false, so a presentation without a binding is never
        // marked presented.
        if (presentation.isPresented.get()) part += "(presented)";
        parts.push_back(std::move(part));
    }
    // Attributes are written raw as key=value, without quoting.
    for (const auto& [key, value] : node.attributes) parts.push_back(key + "=" + value);
    if (node.appearAction) parts.emplace_back("onAppear");
    if (node.disappearAction) parts.emplace_back("onDisappear");
    if (node.tapAction) parts.emplace_back("onTap");
    if (node.submitAction) parts.emplace_back("onSubmit");
    if (node.deleteAction) parts.emplace_back("onDelete");
    if (node.isHidden) parts.emplace_back("hidden");
    if (node.isDisabled) parts.emplace_back("disabled");

    std::string line;
    for (const auto& part : parts) {
        // A space goes before every part except the first.
        if (!line.empty()) line += ' ';
        line += part;
    }
    return line;
}

void dumpTree(const Node& node, int indent, const std::string& prefix, std::vector<std::string>& lines) {
    // A negative indent is clamped to 0; each level adds two spaces before the prefix.
    lines.push_back(std::string(static_cast<std::size_t>(std::max(indent, 0)) * 2, ' ') + prefix + nodeLine(node));
    // Child lists are visited in a fixed order: label, header, plain children (no prefix), footer,
    // swipe, toolbar leading, toolbar trailing. A presentation's buttons and content are not
    // walked.
    for (const auto& child : node.labelNodes) dumpTree(child, indent + 1, "label: ", lines);
    for (const auto& child : node.header) dumpTree(child, indent + 1, "header: ", lines);
    for (const auto& child : node.children) dumpTree(child, indent + 1, "", lines);
    for (const auto& child : node.footer) dumpTree(child, indent + 1, "footer: ", lines);
    for (const auto& child : node.swipeButtons) dumpTree(child, indent + 1, "swipe: ", lines);
    for (const auto& child : node.toolbarLeading) dumpTree(child, indent + 1, "toolbar.leading: ", lines);
    for (const auto& child : node.toolbarTrailing) dumpTree(child, indent + 1, "toolbar.trailing: ", lines);
}

// Pre-order, depth first, using the same list order as dumpTree, and the first match ends the
// search. Recursion goes as deep as the tree.
template <class Match>
const Node* search(const Node& node, const Match& match) {
    if (match(node)) return &node;
    for (const auto* list : {&node.labelNodes, &node.header, &node.children, &node.footer, &node.swipeButtons,
                             &node.toolbarLeading, &node.toolbarTrailing}) {
        for (const auto& child : *list) {
            if (const auto* found = search(child, match)) return found;
        }
    }
    return nullptr;
}

} // namespace

// The root gets no prefix.
void dumpNodes(const Node& root, int indent, std::vector<std::string>& lines) { dumpTree(root, indent, {}, lines); }

std::string dumpNodes(const Node& root) {
    std::vector<std::string> lines;
    dumpNodes(root, 0, lines);
    std::ostringstream text;
    // Every line, the last one included, ends with "\n".
    for (const auto& line : lines) text << line << "\n";
    return text.str();
}

const Node* findNode(const Node& root, std::string_view idOrText) {
    // Without this check, the identifier pass would match the first node whose identifier is
    // unset, since an unset identifier equals the empty query.
    if (idOrText.empty()) return nullptr;
    // Two full passes: an identifier match anywhere beats a text match that comes earlier in the
    // tree.
    if (const auto* byId = search(root, [&](const Node& n) { return n.identifier == idOrText; })) return byId;
    return search(root, [&](const Node& n) {
        // The accessibility label is compared only when one is set.
        return n.displayedText() == idOrText || (!n.accessibilityText.empty() && n.accessibilityText == idOrText);
    });
}

} // namespace platform::ui
