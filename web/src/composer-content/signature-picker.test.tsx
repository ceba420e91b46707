import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { SignaturePicker, type SignaturePickerProps } from "./signature-picker";
import { signatureChoices } from "./signatures";

beforeAll(() => initTexts("en"));

const choices = signatureChoices({
  signature: { level: "team", name: "Team", body_html: "<p>T</p>", body_text: "T" },
  signatures: [
    { id: "s1", level: "user", name: "Short", body_html: "<p>S</p>", body_text: "S" },
    { id: "s2", level: "mailbox", name: "Shop long", body_html: "<p>L</p>", body_text: "L" },
  ],
});

function show(props: Partial<SignaturePickerProps> = {}) {
  const calls: string[] = [];
  render(
    <SignaturePicker
      choices={choices}
      currentKey="s1"
      placed
      open={false}
      required={false}
      onChoose={(key) => calls.push(`choose ${key}`)}
      onOpen={() => calls.push("open")}
      onProtect={() => calls.push("protect")}
      onRemove={() => calls.push("remove")}
      {...props}
    />,
  );
  return calls;
}

describe("signature picker", () => {
  it("marks the current one, searches the labels and closes after every action", async () => {
    const calls = show();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Signature" }));
    const panel = screen.getByRole("group", { name: "Signature" });
    expect(within(panel).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["Team signature", "Short", "Shop long"]);
    expect(within(panel).getByRole("button", { name: "Short" })).toHaveAttribute("aria-current", "true");
    await user.type(within(panel).getByRole("searchbox", { name: "Find a signature" }), "LONG");
    expect(within(panel).getAllByRole("listitem")).toHaveLength(1);
    await user.clear(within(panel).getByRole("searchbox", { name: "Find a signature" }));
    await user.type(within(panel).getByRole("searchbox", { name: "Find a signature" }), "zz");
    expect(within(panel).getByText("Nothing found.")).toBeInTheDocument();
    await user.click(within(panel).getByRole("button", { name: "Allow editing the signature" }));
    expect(screen.queryByRole("group", { name: "Signature" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Signature" }));
    await user.click(screen.getByRole("button", { name: "Team signature" }));
    expect(calls).toEqual(["open", "choose level:team"]);
  });

  it.each<[string, Partial<SignaturePickerProps>, string[], string[]]>([
    ["placed", {}, ["Allow editing the signature", "Remove the signature from the message"], []],
    ["open", { placed: false, open: true }, ["Protect the signature from editing", "Remove the signature from the message"], []],
    ["none", { placed: false }, [], ["Allow editing the signature", "Remove the signature from the message"]],
  ])("offers the actions of a signature %s", async (_case, props, enabled, disabled) => {
    show(props);
    await userEvent.setup().click(screen.getByRole("button", { name: "Signature" }));
    for (const name of enabled) expect(screen.getByRole("button", { name })).toBeEnabled();
    for (const name of disabled) expect(screen.getByRole("button", { name })).toBeDisabled();
  });

  it("offers no removal or editing when the company requires a signature, and nothing without choices", async () => {
    show({ required: true });
    await userEvent.setup().click(screen.getByRole("button", { name: "Signature" }));
    expect(screen.getByText("Your company requires a signature in every message: it can’t be removed or edited.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Remove the signature from the message" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Allow editing the signature" })).toBeNull();
  });

  it("is absent without choices", () => {
    const { container } = render(<SignaturePicker choices={[]} currentKey="" placed={false} open={false} required={false} onChoose={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });
});
