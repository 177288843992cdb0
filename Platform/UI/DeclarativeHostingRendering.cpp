/*
 * Builds the platform view tree for one rendering of a hosting controller's node tree. build
 * handles one node: it first calls visit, which appends the node's life-cycle actions,
 * presentations, title and toolbar items to the shared Pass, then makes a view for the node's kind
 * and recurses into children that flatten has keyed by their path. A Context carries the disabled
 * flag and the submit action down from ancestors. Representables live across renderings in a map
 * keyed by that path; buildRepresentable marks each key it reaches, and dropUnusedRepresentables
 * detaches the rest afterwards. applyModifiers runs last on each node's views.
 */
#include "Platform/UI/DeclarativeHostingImpl.hpp"

#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/ViewController.hpp"

#include <typeinfo>

// Turns a rendering's nodes into platform views, noting what the nodes ask of
// the controller (life cycles, presentations, links, title and toolbar).

namespace platform::ui {

namespace hosting {

namespace {

// A child's key is its parent's key plus "/" and either its position or "#" and its identity.
// Under parent "/1", the third child gets "/1/2" with no identity and "/1/#row" with identity
// "row"; an identity key stays the same when siblings are inserted before the child, a position
// key does not.
std::string childKey(const std::string& parent, const Node& child, std::size_t index) {
    return parent + "/" + (child.identity.empty() ? std::to_string(index) : "#" + child.identity);
}

} // namespace

// Lists the leaves under nodes in order: group and forEach nodes dissolve into their children,
// keyed below their own key, and empty nodes yield nothing. A leaf directly under a forEach
// records that forEach and its index there; other leaves get null and 0. A group inside a forEach
// passes null, so its leaves lose the forEach.
void flatten(const std::vector<Node>& nodes, const std::string& key, std::vector<Item>& out, const Node* forEach) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        // The key is taken before the empty check, so positions count empty siblings too: a node's
        // position key stays the same whether an earlier sibling is empty or not.
        const auto k = childKey(key, node, i);
        if (node.kind == Node::Kind::empty) continue;
        if (node.kind == Node::Kind::group) {
            flatten(node.children, k, out, nullptr);
        } else if (node.kind == Node::Kind::forEach) {
            flatten(node.children, k, out, &node);
        } else {
            out.push_back(Item{&node, k, forEach, forEach ? i : 0});
        }
    }
}

// Collects, depth first, the nodes a menu lists: a button, link, toggle, text or label is taken as
// a whole, and a node of any other kind is looked through to its children.
void menuEntries(const std::vector<Node>& items, std::vector<const Node*>& out) {
    for (const auto& item : items) {
        switch (item.kind) {
        case Node::Kind::button:
        case Node::Kind::navigationLink:
        case Node::Kind::toggle:
        case Node::Kind::text:
        case Node::Kind::label:
            out.push_back(&item);
            break;
        default:
            menuEntries(item.children, out);
        }
    }
}

// The options are the picker's children after flattening: groups and forEach nodes are looked
// through, empty nodes dropped, and the keys thrown away.
std::vector<const Node*> pickerOptions(const Node& picker) {
    std::vector<Item> items;
    flatten(picker.children, {}, items);
    std::vector<const Node*> options;
    for (const auto& item : items) options.push_back(item.node);
    return options;
}

// An image node's prebuilt image wins; otherwise its text names a system or bundled image. A label
// yields a system image from its symbol. Any other node, or a label without a symbol, yields null.
std::shared_ptr<Image> imageOf(const Node& node) {
    if (node.kind == Node::Kind::image) {
        if (node.madeImage) return node.madeImage;
        return node.isSystemImage ? Image::systemNamed(node.textContent) : Image::named(node.textContent);
    }
    if (node.kind == Node::Kind::label && !node.symbol.empty()) return Image::systemNamed(node.symbol);
    return nullptr;
}

} // namespace hosting

using namespace hosting;

namespace {

// Spacing for stacks whose node gives none, and for the stacks build makes itself for labels,
// pickers, sections, toggles, scroll content and titled progress views.
constexpr double kDefaultSpacing = 8;

/// The spinner of a progress view in circular style: the dump names the
/// style and the tint.
class CircularProgressIndicator : public ActivityIndicatorView {
public:
    CircularProgressIndicator() : ActivityIndicatorView(Style::medium, {}) {}
    // Puts "circular" and the tint before the base indicator's own parts.
    void describeState(std::vector<std::string>& parts) const override {
        parts.emplace_back("circular");
        if (color) parts.push_back("tint=" + color->hexString());
        ActivityIndicatorView::describeState(parts);
    }
};

/// The button of a menu or a picker: a tap opens its entries.
class ChoiceButton : public Button {
public:
    // typeName reports the name given here ("Menu" or "Picker" in build) instead of the button's
    // own type name.
    explicit ChoiceButton(std::string name) : Button(ButtonType::system, {}), name_(std::move(name)) {}
    std::string typeName() const override { return name_; }

private:
    std::string name_;
};

// Each switch covers every enumerator; the return after it is reached only by a value outside
// them. A stack aligns children across its axis, so a vertical stack takes a horizontal alignment
// and a horizontal stack a vertical one.
StackView::Alignment stackAlignment(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading: return StackView::Alignment::leading;
    case HorizontalAlignment::center: return StackView::Alignment::center;
    case HorizontalAlignment::trailing: return StackView::Alignment::trailing;
    }
    return StackView::Alignment::center;
}

// Leading maps to natural alignment, which follows the text's writing direction; trailing maps to
// right alignment.
TextAlignment textAlignment(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading: return TextAlignment::natural;
    case HorizontalAlignment::center: return TextAlignment::center;
    case HorizontalAlignment::trailing: return TextAlignment::right;
    }
    return TextAlignment::natural;
}

StackView::Alignment stackAlignment(VerticalAlignment alignment) {
    switch (alignment) {
    case VerticalAlignment::top: return StackView::Alignment::top;
    case VerticalAlignment::center: return StackView::Alignment::center;
    case VerticalAlignment::bottom: return StackView::Alignment::bottom;
    }
    return StackView::Alignment::center;
}

// Accessibility identifier and label go to primary, the control inside a picker or toggle's stack,
// so they name that control; every other modifier applies to outer, the view placed in the parent.
// A modifier the node leaves unset keeps the view's own value.
void applyModifiers(const Node& node, View& outer, View& primary) {
    if (!node.identifier.empty()) primary.accessibilityIdentifier = node.identifier;
    if (!node.accessibilityText.empty()) primary.accessibilityLabel = node.accessibilityText;
    if (node.isHidden) outer.isHidden = true;
    if (node.alpha) outer.alpha = *node.alpha;
    if (node.backgroundColor) outer.backgroundColor = *node.backgroundColor;
    if (node.width) outer.frame.size.width = *node.width;
    if (node.height) outer.frame.size.height = *node.height;
    // Clipping is turned on with the radius, so content past the rounded corners is cut off.
    if (node.corner) {
        outer.layer().cornerRadius = *node.corner;
        outer.layer().masksToBounds = true;
    }
    // A border width takes effect only together with a border colour.
    if (node.borderColor) {
        outer.layer().borderColor = *node.borderColor;
        outer.layer().borderWidth = node.borderWidth;
    }
    // The scale is uniform on both axes.
    if (node.scale) outer.transform = AffineTransform::scale(*node.scale, *node.scale);
    if (node.tintColor) outer.tintColor = *node.tintColor;
    if (node.paddingInsets) {
        const auto& p = *node.paddingInsets;
        outer.layoutMargins = EdgeInsets{p.top, p.left, p.bottom, p.right};
    }
    if (auto action = node.tapAction) {
        // The action runs only when the recognizer reaches the recognized state; the recognizer
        // holds its own copy of the node's action.
        outer.addGestureRecognizer(TapGestureRecognizer::create([action](GestureRecognizer& recognizer) {
            if (recognizer.state() == GestureRecognizer::recognized) action();
        }));
    }
}

} // namespace

// Records a node's requests in pass, in the order build reaches nodes, parent before children. A
// life cycle is kept only when the node has an appear or disappear action. Each presentation is
// keyed by the node key, ":" and its index, so the second presentation of node "/0/#a" gets
// "/0/#a:1", and records the isPresented value read now.
void HostingController::Impl::visit(const Node& node, const std::string& key, Pass& pass) {
    if (node.appearAction || node.disappearAction) {
        pass.lifecycles.emplace_back(key, Lifecycle{node.appearAction, node.disappearAction});
    }
    for (std::size_t i = 0; i < node.presentations.size(); ++i) {
        const auto& spec = node.presentations[i];
        pass.presentations.push_back(
            PresentationRequest{key + ":" + std::to_string(i), spec, spec.isPresented.get()});
    }
    // The first node reached with a title sets it; later titles are ignored.
    if (node.title && !pass.title) pass.title = node.title;
    // Toolbar items are collected as pointers into the node, in reaching order, leading and
    // trailing apart.
    if (!node.toolbarLeading.empty() || !node.toolbarTrailing.empty()) {
        pass.hasToolbar = true;
        for (const auto& item : node.toolbarLeading) pass.leading.push_back(&item);
        for (const auto& item : node.toolbarTrailing) pass.trailing.push_back(&item);
    }
}

// Builds the view for node and, through its children, the views below it; key is its path as
// childKey forms it. visit runs first, so a node's requests precede its children's in pass. outer
// is the view returned and placed in the parent; primary, set only by pickers and toggles, is the
// control that naming modifiers go to.
std::shared_ptr<View> HostingController::Impl::build(const Node& node, const std::string& key, const Context& inherited,
                                                     Pass& pass) {
    using Kind = Node::Kind;
    visit(node, key, pass);
    Context context = inherited;
    // Disabling is inherited: once an ancestor is disabled no descendant can enable itself again.
    // A node's submit action replaces an ancestor's for its whole subtree.
    context.disabled = inherited.disabled || node.isDisabled;
    if (node.submitAction) context.submit = node.submitAction;

    std::shared_ptr<View> outer;
    std::shared_ptr<View> primary;
    switch (node.kind) {
    case Kind::empty:
        // An empty node built on its own, as the root, a header or a button label, gets a hidden
        // placeholder; flatten drops empty children before they reach here.
        outer = std::make_shared<NodeView>("EmptyView");
        outer->isHidden = true;
        break;
    case Kind::group:
    case Kind::forEach:
    case Kind::vstack:
    case Kind::hstack: {
        auto stack = StackView::create();
        const bool horizontal = node.kind == Kind::hstack;
        // Only hstack is horizontal; group and forEach render as vertical stacks.
        stack->axis = horizontal ? LayoutAxis::horizontal : LayoutAxis::vertical;
        stack->spacing = node.spacing.value_or(kDefaultSpacing);
        stack->alignment = horizontal ? stackAlignment(node.verticalAlignment)
                                      : stackAlignment(node.horizontalAlignment);
        std::vector<Item> items;
        if (node.kind == Kind::group || node.kind == Kind::forEach) {
            // Shown on their own: the children one under the other.
            flatten(node.children, key, items, node.kind == Kind::forEach ? &node : nullptr);
        } else {
            flatten(node.children, key, items);
        }
        // Children get this node's context, not the inherited one, so its disabling and submit
        // action reach them.
        for (const auto& item : items) stack->addArrangedSubview(build(*item.node, item.key, context, pass));
        outer = stack;
        break;
    }
    case Kind::zstack: {
        // A ZStack overlays its children as plain subviews rather than arranging them.
        outer = std::make_shared<NodeView>("ZStack");
        std::vector<Item> items;
        flatten(node.children, key, items);
        for (const auto& item : items) outer->addSubview(build(*item.node, item.key, context, pass));
        break;
    }
    case Kind::spacer:
        outer = std::make_shared<NodeView>("Spacer");
        break;
    case Kind::divider:
        // A gray view one point tall.
        outer = std::make_shared<NodeView>("Divider", Rect{{0, 0}, {0, 1}});
        outer->backgroundColor = Color::systemGray();
        break;
    case Kind::text: {
        auto label = Label::create(node.textContent);
        label->numberOfLines = node.lines;
        // A text in a frame wider than itself lines up as the frame places it.
        if (node.flexibleFrame) label->textAlignment = textAlignment(node.flexibleFrame->alignment);
        if (node.textFont) label->font = *node.textFont;
        if (node.foreground) label->textColor = *node.foreground;
        // With a scale factor the font may shrink down to that fraction of its size so the text
        // fits its width.
        if (node.scaleFactor) {
            label->adjustsFontSizeToFitWidth = true;
            label->minimumScaleFactor = *node.scaleFactor;
        }
        outer = label;
        break;
    }
    case Kind::image: {
        auto image = ImageView::create(imageOf(node));
        if (node.foreground) image->tintColor = *node.foreground;
        outer = image;
        break;
    }
    case Kind::label: {
        auto stack = StackView::create();
        stack->spacing = kDefaultSpacing;
        // The image view is added even when imageOf gives null, as for a label without a symbol.
        stack->addArrangedSubview(ImageView::create(imageOf(node)));
        auto label = Label::create(node.textContent);
        if (node.textFont) label->font = *node.textFont;
        if (node.foreground) label->textColor = *node.foreground;
        stack->addArrangedSubview(label);
        outer = stack;
        break;
    }
    case Kind::button: {
        auto button = Button::create(Button::ButtonType::system);
        // configureButton sets title, image, enabled state and colours before the tap action is
        // attached.
        configureButton(*button, node, key, context, pass);
        if (auto action = node.action) {
            button->addAction(ControlEvent::touchUpInside, [action] { action(); });
        }
        outer = button;
        break;
    }
    case Kind::navigationLink: {
        auto button = Button::create(Button::ButtonType::system);
        configureButton(*button, node, key, context, pass);
        button->addAction(ControlEvent::touchUpInside, linkAction(node, key));
        // With a bool binding, the link's key, destination, binding and current value are recorded
        // so reconcileLinks can act on them after the rendering.
        if (node.boolBinding) {
            pass.links.push_back(LinkRequest{key, node.destination, *node.boolBinding, node.boolBinding->get()});
        }
        outer = button;
        break;
    }
    case Kind::menu: {
        auto button = std::make_shared<ChoiceButton>("Menu");
        configureButton(*button, node, key, context, pass);
        // The button holds its own tap action, so the action takes only a weak pointer to it; a
        // strong one would keep the button alive through itself.
        std::weak_ptr<View> source = button;
        button->addAction(ControlEvent::touchUpInside, menuAction(node, source));
        outer = button;
        break;
    }
    case Kind::picker: {
        auto stack = StackView::create();
        stack->spacing = kDefaultSpacing;
        stack->addArrangedSubview(Label::create(node.textContent));
        auto button = std::make_shared<ChoiceButton>("Picker");
        // The title comes from the option whose tag equals the bound text; with several matches
        // the last wins, and with none the button gets no title here.
        const auto selected = node.textBinding ? node.textBinding->get() : std::string{};
        for (const auto* option : pickerOptions(node)) {
            if (option->tagValue == selected) button->setTitle(option->displayedText());
        }
        // A picker's button is set up here rather than by configureButton, so only the disabled
        // state is applied to it.
        button->isEnabled = !context.disabled;
        std::weak_ptr<View> source = button;
        button->addAction(ControlEvent::touchUpInside, menuAction(node, source));
        stack->addArrangedSubview(button);
        outer = stack;
        // Modifiers that name a view go to the button, not the stack around it.
        primary = button;
        break;
    }
    case Kind::list:
        outer = buildList(node, key, context, pass);
        break;
    case Kind::section: {
        auto stack = StackView::create();
        stack->axis = LayoutAxis::vertical;
        stack->spacing = kDefaultSpacing;
        // Headers come before the rows and footers after, built with the section key plus
        // "/header" or "/footer".
        for (const auto& header : node.header) {
            stack->addArrangedSubview(build(header, key + "/header", context, pass));
        }
        std::vector<Item> items;
        flatten(node.children, key, items);
        for (const auto& item : items) stack->addArrangedSubview(build(*item.node, item.key, context, pass));
        for (const auto& footer : node.footer) {
            stack->addArrangedSubview(build(footer, key + "/footer", context, pass));
        }
        outer = stack;
        break;
    }
    case Kind::toggle: {
        auto stack = StackView::create();
        stack->spacing = kDefaultSpacing;
        auto label = Label::create(node.textContent);
        if (node.textFont) label->font = *node.textFont;
        stack->addArrangedSubview(label);
        auto toggle = Switch::create();
        // Without a binding the switch uses a default-made Binding<bool>. The action holds the
        // switch weakly, since the switch owns the action, and writes its state back on each
        // change.
        const auto binding = node.boolBinding.value_or(Binding<bool>{});
        toggle->setOn(binding.get());
        toggle->isEnabled = !context.disabled;
        std::weak_ptr<Switch> weakToggle = toggle;
        toggle->addAction(ControlEvent::valueChanged, [binding, weakToggle] {
            if (auto shown = weakToggle.lock()) binding.set(shown->isOn());
        });
        stack->addArrangedSubview(toggle);
        outer = stack;
        primary = toggle;
        break;
    }
    case Kind::textField:
    case Kind::secureField: {
        auto field = TextField::create();
        // As with the toggle, the field writes its text back to the binding on every edit while
        // holding itself only weakly. The node's text is the placeholder, not the value.
        const auto binding = node.textBinding.value_or(Binding<std::string>{});
        field->text = binding.get();
        field->placeholder = node.textContent;
        field->isSecureTextEntry = node.kind == Kind::secureField;
        field->isEnabled = !context.disabled;
        if (node.textFont) field->font = *node.textFont;
        if (node.foreground) field->textColor = *node.foreground;
        if (node.keyboard) field->keyboardType = *node.keyboard;
        if (node.capitalization) field->autocapitalizationType = *node.capitalization;
        if (node.noAutocorrection) field->autocorrectionType = TextAutocorrectionType::no;
        std::weak_ptr<TextField> weakField = field;
        field->addAction(ControlEvent::editingChanged, [binding, weakField] {
            if (auto shown = weakField.lock()) binding.set(shown->text);
        });
        // The submit action is the nearest one from this node or its ancestors, carried in
        // context.
        if (auto submit = context.submit) field->addAction(ControlEvent::primaryActionTriggered, submit);
        // The field is recorded under its key so install can give keyboard focus back to the field
        // at the same key in the next tree.
        pass.fields[key] = field;
        outer = field;
        break;
    }
    case Kind::navigationView:
        outer = buildNavigation(node, key, context, pass);
        break;
    case Kind::representable:
        outer = buildRepresentable(node, key);
        break;
    case Kind::scrollView: {
        auto scroll = ScrollView::create();
        // Only the vertical indicator follows the node; the horizontal one is always off. Children
        // stack vertically inside the scroll view.
        scroll->showsVerticalScrollIndicator = node.showsIndicators;
        scroll->showsHorizontalScrollIndicator = false;
        auto content = StackView::create();
        content->axis = LayoutAxis::vertical;
        content->spacing = kDefaultSpacing;
        std::vector<Item> items;
        flatten(node.children, key, items);
        for (const auto& item : items) content->addArrangedSubview(build(*item.node, item.key, context, pass));
        scroll->addSubview(content);
        outer = scroll;
        break;
    }
    case Kind::progressView: {
        std::shared_ptr<ActivityIndicatorView> indicator;
        // The circular style gets the subclass that describes itself as circular, every other
        // style a plain indicator; either starts animating at once.
        if (node.progressStyle == ProgressViewStyle::circular) {
            indicator = makeView<CircularProgressIndicator>();
        } else {
            indicator = ActivityIndicatorView::create();
        }
        if (node.tintColor) indicator->color = *node.tintColor;
        indicator->startAnimating();
        // With text, the indicator and a label are stacked vertically.
        if (node.textContent.empty()) {
            outer = indicator;
        } else {
            auto stack = StackView::create();
            stack->axis = LayoutAxis::vertical;
            stack->spacing = kDefaultSpacing;
            stack->addArrangedSubview(indicator);
            stack->addArrangedSubview(Label::create(node.textContent));
            outer = stack;
        }
        break;
    }
    }
    // Views with no inner control take every modifier on themselves.
    if (!primary) primary = outer;
    applyModifiers(node, *outer, *primary);
    return outer;
}

// Sets the button's enabled state, title, image and colours from node. Text on the node wins;
// otherwise a single label node supplies them: a text its title, a label title and image, an image
// its image, and any other kind is built as a view inside the button. With several label nodes
// none of them is used here.
void HostingController::Impl::configureButton(Button& button, const Node& node, const std::string& key,
                                              const Context& context, Pass& pass) {
    button.isEnabled = !context.disabled;
    if (!node.textContent.empty()) {
        button.setTitle(node.textContent);
    } else if (node.labelNodes.size() == 1) {
        const auto& label = node.labelNodes.front();
        switch (label.kind) {
        case Node::Kind::text:
            button.setTitle(label.textContent);
            break;
        case Node::Kind::label:
            button.setTitle(label.textContent);
            button.setImage(imageOf(label));
            break;
        case Node::Kind::image:
            button.setImage(imageOf(label));
            break;
        default: {
            // The built label carries the button's key plus "/label", and build visits it itself.
            auto content = build(label, key + "/label", context, pass);
            content->isUserInteractionEnabled = true;
            button.addSubview(content);
            break;
        }
        }
        // Text, label and image label nodes are not built, so visit is called here to record their
        // requests, and their font and colour go to the title.
        for (const auto& labelNode : node.labelNodes) {
            if (labelNode.kind == Node::Kind::text || labelNode.kind == Node::Kind::label ||
                labelNode.kind == Node::Kind::image) {
                visit(labelNode, key + "/label", pass);
                if (labelNode.textFont) button.titleLabel()->font = *labelNode.textFont;
                if (labelNode.foreground) button.setTitleColor(*labelNode.foreground);
            }
        }
    }
    // The node's own font and colour, set after the label node's, override them; the destructive
    // role gives red only when the node sets no colour.
    if (node.textFont) button.titleLabel()->font = *node.textFont;
    if (node.foreground) {
        button.setTitleColor(*node.foreground);
    } else if (node.buttonRole == ButtonRole::destructive) {
        button.setTitleColor(Color::systemRed());
    }
}

// The action keeps its own copy of the node and holds the controller and source view only weakly:
// a tap after the controller is gone does nothing, and a source that is gone reaches openMenu as
// null.
std::function<void()> HostingController::Impl::menuAction(const Node& node, std::weak_ptr<View> source) {
    return [weak = weakSelf(), menu = node, source] {
        if (auto controller = weak.lock()) controller->impl_->openMenu(menu, source.lock());
    };
}

// Each rendering gets a new slot view, while the hosted controller inside lives on in
// representables under key. A node with nothing hosted returns an empty slot without marking key,
// so a controller left at that key is dropped after the rendering.
std::shared_ptr<View> HostingController::Impl::buildRepresentable(const Node& node, const std::string& key) {
    auto slot = std::make_shared<NodeView>("Representable");
    if (!node.hosted) return slot;
    representablesUsed.insert(key);
    auto& entry = representables[key];
    // The context starts with the entry's existing coordinator; a new one replaces it below when a
    // controller is made.
    ViewControllerRepresentable::Context context{entry.coordinator, dismissAction()};
    const auto& hosted = *node.hosted;
    // A new controller is made when there is none yet or when the hosted object's dynamic type
    // differs from the one that made it; otherwise the existing controller is updated. Putting
    // another representable type at key "/0" drops the first controller and makes a new one.
    if (!entry.controller || entry.made != std::type_index(typeid(hosted))) {
        dropRepresentable(entry);
        entry.made = std::type_index(typeid(hosted));
        entry.coordinator = node.hosted->makeCoordinator();
        context.coordinator = entry.coordinator;
        entry.controller = node.hosted->makeViewController(context);
        // A failed make leaves entry.controller null, so the next rendering tries again.
        if (!entry.controller) return slot;
        // Containment order: add the child, place its view, then call didMove.
        host.addChild(entry.controller);
        auto view = entry.controller->view();
        view->frame = slot->bounds();
        slot->addSubview(view);
        entry.controller->didMove(self());
        return slot;
    }
    node.hosted->updateViewController(*entry.controller, context);
    // The kept controller's view is placed in this rendering's new slot.
    auto view = entry.controller->view();
    view->frame = slot->bounds();
    slot->addSubview(view);
    return slot;
}

// Detaches a controller in the reverse order of adding it: willMove(nullptr), its view removed,
// then removeFromParent. The entry is emptied before these calls, so it no longer holds the
// controller while they run.
void HostingController::Impl::dropRepresentable(Represented& entry) {
    if (!entry.controller) return;
    auto controller = std::move(entry.controller);
    entry.controller = nullptr;
    controller->willMove(nullptr);
    controller->view()->removeFromSuperview();
    controller->removeFromParent();
}

// Drops and erases every entry whose key this rendering did not mark; erase returns the next
// iterator so the walk goes on.
void HostingController::Impl::dropUnusedRepresentables() {
    for (auto it = representables.begin(); it != representables.end();) {
        if (representablesUsed.contains(it->first)) {
            ++it;
        } else {
            dropRepresentable(it->second);
            it = representables.erase(it);
        }
    }
}

} // namespace platform::ui
