// The form's scene, as its interface file lays it out: the header, then in
// a scroll view the address field with its title and error line, the two
// switches, the help link, the scan button and Continue; Cancel in the bar.

#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Switching/BrandFont.hpp"

#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/UI/AttributedString.hpp"
#include "Platform/UI/Geometry.hpp"
#include "Platform/UI/Image.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {

// The header's height is also the scroll view's top; the scroll view fills the rest of the screen
// height.
constexpr double kHeaderHeight = 220;
// The side and top margin. Full-width rows are kScreenSize.width minus 40, e.g. 350 points on a
// 390-point screen.
constexpr double kPreSaleMargin = 20;
// Turned into a colour in connectOutlets; if that conversion fails, the title's mark stays plain.
constexpr const char* kRequiredMarkColor = "#BA0517";
// The help link's font, used at 13 points.
constexpr const char* kHelpFont = "VeltraneSans-regular";

std::shared_ptr<Label> makeLabel(const char* identifier) {
    auto label = Label::create();
    label->accessibilityIdentifier = identifier;
    label->numberOfLines = 0;
    return label;
}

// A system button unless asked otherwise; the toggles and Continue ask for custom ones.
std::shared_ptr<Button> makeButton(const char* identifier, Button::ButtonType type = Button::ButtonType::system) {
    auto button = Button::create(type);
    button->accessibilityIdentifier = identifier;
    return button;
}

/// A toggle: a check box whose selected state is the switch, beside its title.
std::shared_ptr<Button> makeToggle(const char* identifier) {
    auto button = makeButton(identifier, Button::ButtonType::custom);
    // The unselected image is the empty box. The selected one shows once a tap handler flips
    // isSelected.
    button->setImage(Image::systemNamed("square"));
    button->setImage(Image::systemNamed("checkmark.square"), ControlState::selected);
    return button;
}

} // namespace

void YarrowinPreSaleViewController::loadView() {
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->backgroundColor = Color::systemBackground();
    auto header = ParallaxHeaderView::fromInterfaceFile(Rect{{0, 0}, {kScreenSize.width, kHeaderHeight}});
    header->accessibilityIdentifier = "YarrowinPreSale.header";
    // The scroll view starts below the header, at y 220, with height kScreenSize.height - 220.
    auto scroll = ScrollView::create(Rect{{0, kHeaderHeight}, {kScreenSize.width, kScreenSize.height - kHeaderHeight}});
    scroll->accessibilityIdentifier = "YarrowinPreSale.scroll";

    auto title = makeLabel("YarrowinPreSale.addressTitle");
    // The field matches the stack's width. Its 44-point height shares the stack's 120-point frame
    // with the title and the error line.
    auto field = TextField::create(Rect{{0, 0}, {kScreenSize.width - 2 * kPreSaleMargin, 44}});
    field->accessibilityIdentifier = "YarrowinPreSale.address";
    field->placeholder = "https://";
    field->keyboardType = KeyboardType::url;
    field->autocapitalizationType = TextAutocapitalizationType::none;
    field->autocorrectionType = TextAutocorrectionType::no;
    field->textContentType = "URL";
    field->borderStyle = TextFieldBorderStyle::roundedRect;
    auto error = makeLabel("YarrowinPreSale.error");
    // The stack lays out, top to bottom, the title, the field and the error line.
    auto stack = StackView::create({title, field, error}, Rect{{kPreSaleMargin, kPreSaleMargin}, {kScreenSize.width - 2 * kPreSaleMargin, 120}});
    stack->axis = LayoutAxis::vertical;
    stack->accessibilityIdentifier = "YarrowinPreSale.addressStack";

    auto slashS = makeToggle("YarrowinPreSale.slashS");
    // Rows below the stack sit at y 150, 190, 230, 270, 298, 370 and 430 in scroll coordinates.
    // Each toggle's label starts 40 points to the right of its 32-point box.
    slashS->frame = Rect{{kPreSaleMargin, 150}, {32, 32}};
    auto slashSLabel = makeLabel("YarrowinPreSale.slashSTitle");
    slashSLabel->frame = Rect{{kPreSaleMargin + 40, 150}, {kScreenSize.width - 2 * kPreSaleMargin - 40, 32}};
    auto plexa = makeToggle("YarrowinPreSale.plexa");
    plexa->frame = Rect{{kPreSaleMargin, 190}, {32, 32}};
    auto plexaLabel = makeLabel("YarrowinPreSale.plexaTitle");
    plexaLabel->frame = Rect{{kPreSaleMargin + 40, 190}, {kScreenSize.width - 2 * kPreSaleMargin - 40, 32}};
    auto about = makeButton("YarrowinPreSale.about");
    about->frame = Rect{{kPreSaleMargin, 230}, {kScreenSize.width - 2 * kPreSaleMargin, 32}};
    auto info = makeLabel("YarrowinPreSale.info");
    info->frame = Rect{{kPreSaleMargin, 270}, {kScreenSize.width - 2 * kPreSaleMargin, 24}};
    auto infoDetail = makeLabel("YarrowinPreSale.infoDetail");
    infoDetail->frame = Rect{{kPreSaleMargin, 298}, {kScreenSize.width - 2 * kPreSaleMargin, 60}};
    auto scan = makeButton("YarrowinPreSale.scan");
    scan->accessibilityLabel = "Scan";
    scan->setImage(Image::systemNamed("qrcode.viewfinder"));
    // Right-aligned: x = width - 20 - 44, so its right edge keeps the 20-point margin.
    scan->frame = Rect{{kScreenSize.width - kPreSaleMargin - 44, 370}, {44, 44}};
    auto proceed = makeButton("YarrowinPreSale.continue", Button::ButtonType::custom);
    proceed->frame = Rect{{kPreSaleMargin, 430}, {kScreenSize.width - 2 * kPreSaleMargin, 48}};
    // A content height of 500 covers Continue's bottom edge at 478 (430 + 48), so it can scroll
    // above the keyboard once keyboardWillShow adds its inset.
    scroll->contentSize = Size{kScreenSize.width, 500};

    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{stack, slashS, slashSLabel, plexa, plexaLabel,
                                                                         about, info, infoDetail, scan, proceed}) {
        scroll->addSubview(view);
    }
    // The header is a sibling of the scroll view, not inside it; it follows scrolling only through
    // scrollViewDidScroll.
    root->addSubview(header);
    root->addSubview(scroll);

    // Made with an empty title and a do-nothing action; connectOutlets gives it its real title and
    // the Cancel action.
    auto cancel = BarButtonItem::withTitle("", BarButtonItem::Style::plain, [] {});
    navigationItem().leftBarButtonItems = {cancel};

    // The outlets are weak. They stay valid only while the view tree handed to setView, and the
    // navigation item for Cancel, hold these views.
    headerView_ = header;
    scrollView_ = scroll;
    communityURLStackView_ = stack;
    unauthenticatedStartPageLabel_ = title;
    unauthenticatedStartPageTextField_ = field;
    unauthenticatedStartPageErrorMessage_ = error;
    continueButton_ = proceed;
    cancelButton_ = cancel;
    infoLabel_ = info;
    infoDetailLabel_ = infoDetail;
    qrCodeScanButton_ = scan;
    isSlashSToggleButton_ = slashS;
    isSlashSToggleLabel_ = slashSLabel;
    isPlexaToggleButton_ = plexa;
    isPlexaToggleLabel_ = plexaLabel;
    aboutURLInfoButton_ = about;
    setView(root);
    // Runs last because it reaches every view through the outlet getters set above.
    connectOutlets();
}

void YarrowinPreSaleViewController::connectOutlets() {
    std::weak_ptr<YarrowinPreSaleViewController> weakSelf = self();
    // Wraps a member function in a closure that holds the form weakly, so controls do not keep the
    // form alive, and a tap after release does nothing.
    const auto action = [weakSelf](void (YarrowinPreSaleViewController::*member)()) {
        return [weakSelf, member] {
            if (const auto strong = weakSelf.lock()) (strong.get()->*member)();
        };
    };

    // The title's required mark is red when the colour can be made;
    // otherwise the title stays plain.
    const auto titleText = localized("COMMUNITY_URL_LABEL", "Title of the community address field.");
    if (const auto red = platform::veltrane::colorFromHexValue(kRequiredMarkColor)) {
        // Only the "*" carries the colour; the title follows after two spaces in default
        // attributes.
        unauthenticatedStartPageLabel()->attributedText =
            AttributedString("*", TextAttributes{std::nullopt, *red}).append(AttributedString("  " + titleText));
    } else {
        unauthenticatedStartPageLabel()->text = "*  " + titleText;
    }

    const auto field = unauthenticatedStartPageTextField();
    // The tag is what the field handlers test to recognise the start-page field.
    field->tag = kStartPageFieldTag;
    const auto hook = [weakSelf](auto member) {
        return [weakSelf, member](TextField& textField) {
            if (const auto strong = weakSelf.lock()) (strong.get()->*member)(textField);
        };
    };
    field->didBeginEditing = hook(&YarrowinPreSaleViewController::textFieldDidBeginEditing);
    field->didChangeSelection = hook(&YarrowinPreSaleViewController::textFieldDidChangeSelection);
    field->didEndEditing = hook(&YarrowinPreSaleViewController::textFieldDidEndEditing);
    // Return is still allowed once the form is gone.
    field->shouldReturn = [weakSelf](TextField& textField) {
        const auto strong = weakSelf.lock();
        return strong ? strong->textFieldShouldReturn(textField) : true;
    };

    continueButton()->setTitle(localized("CONTINUE", "Title of the button that confirms the community address."));
    continueButton()->addAction(ControlEvent::touchUpInside, action(&YarrowinPreSaleViewController::done));
    cancelButton()->title = localized("CANCEL_BUTTON", "Cancel button title");
    // Replaces the do-nothing action given in loadView.
    cancelButton()->action = action(&YarrowinPreSaleViewController::onDismiss);
    infoLabel()->text = localized("COMMUNITY_INFO_LABEL", "Heading of the community address help.");
    infoDetailLabel()->text = localized("COMMUNITY_INFO_DETAIL_LABEL", "Text of the community address help.");
    qrCodeScanButton()->addAction(ControlEvent::touchUpInside, [weakSelf] {
        // Performs the segue registered with this storyboard; prepare then makes the form the
        // scanner's delegate.
        if (const auto strong = weakSelf.lock()) strong->performSegue(kQRCodeScanSegue);
    });
    isSlashSToggleButton()->addAction(ControlEvent::touchUpInside,
                                      action(&YarrowinPreSaleViewController::slashSToggleButtonTapped));
    isSlashSToggleLabel()->text = localized("IS_SLASH_S_COMMUNITY_LABEL", "Switch: the site's pages live under /s/.");
    isPlexaToggleButton()->addAction(ControlEvent::touchUpInside,
                                     action(&YarrowinPreSaleViewController::plexaButtonTapped));
    isPlexaToggleLabel()->text = localized("IS_Plexa_COMMUNITY_LABEL", "Switch: the site runs on the Plexa runtime.");

    const auto link = Color::link();
    // The help link's title is a link symbol, a space, then the localized text in the help font,
    // all in the link colour.
    auto about = AttributedString::withAttachment(TextAttachment{Image::systemNamed("link"), link});
    about.append(AttributedString(" "));
    about.append(AttributedString(localized("ABOUT_URL_INFO", "Link to the help about community addresses."),
                                  TextAttributes{brandFont(kHelpFont, 13), link}));
    aboutURLInfoButton()->setAttributedTitle(std::move(about));
    aboutURLInfoButton()->addAction(ControlEvent::touchUpInside,
                                    action(&YarrowinPreSaleViewController::aboutURLInfoButtonTapped));
}

} // namespace vellicor
