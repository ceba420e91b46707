import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { Alert } from "./alert";
import { Button, buttonClasses } from "./button";
import { Field } from "./field";
import { Input } from "./input";
import { Logo } from "./logo";
import { Select, type SelectOption } from "./select";
import { Tabs } from "./tabs";
import { useModal } from "./use-modal";

describe("Field", () => {
  it("links label, description and control", () => {
    render(
      <Field label="Server address" description="The same address as in the browser." aside={<a href="/help">Help</a>}>
        <Input />
      </Field>,
    );
    const input = screen.getByLabelText("Server address");
    expect(input.id).not.toBe("");
    expect(input).toHaveAccessibleDescription("The same address as in the browser.");
    expect(input).not.toHaveAttribute("aria-invalid");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("link", { name: "Help" })).toBeInTheDocument();
  });

  it("shows an error instead of the description, announces it and marks the control invalid", () => {
    render(
      <Field label="Email" description="Your work address." error="Enter your email address.">
        <Input aria-describedby="hint" />
      </Field>,
    );
    const input = screen.getByLabelText("Email");
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent("Enter your email address.");
    expect(screen.queryByText("Your work address.")).toBeNull();
    expect(input).toHaveAttribute("aria-invalid", "true");
    expect(input.getAttribute("aria-describedby")).toBe(`hint ${alert.id}`);
  });

  it("keeps a control's own id and places trailing content inside the control's box", () => {
    render(
      <Field label="Password" trailing={<button type="button">Show password</button>}>
        <Input id="password" type="password" />
      </Field>,
    );
    const input = screen.getByLabelText("Password");
    expect(input.id).toBe("password");
    expect(input).not.toHaveAttribute("aria-describedby");
    expect(input.parentElement).toContainElement(screen.getByRole("button", { name: "Show password" }));
  });

  it("wires a Select like any other control", () => {
    render(
      <Field label="Language" error="Choose a language.">
        <Select options={[{ value: "ru", label: "Русский" }]} value="ru" onValueChange={() => {}} />
      </Field>,
    );
    const trigger = screen.getByRole("combobox", { name: "Language" });
    expect(trigger).toHaveAttribute("aria-invalid", "true");
    expect(trigger).toHaveAccessibleDescription("Choose a language.");
  });
});

describe("Tabs", () => {
  const ids = ["content", "groups", "defaults"] as const;
  type Id = (typeof ids)[number];

  function Harness({ onChange }: { onChange: (id: Id) => void }) {
    const [selected, setSelected] = useState<Id>("content");
    return (
      <Tabs
        ids={ids}
        selected={selected}
        onChange={(id) => {
          onChange(id);
          setSelected(id);
        }}
        label="Signature"
        title={(id) => id.toUpperCase()}
        panels={{ content: <p>Content panel</p>, groups: <p>Groups panel</p>, defaults: <p>Defaults panel</p> }}
      />
    );
  }

  it("renders every panel, hides the unselected ones and keeps only the selected tab in the tab order", () => {
    render(<Harness onChange={() => {}} />);
    expect(screen.getByRole("tablist", { name: "Signature" })).toBeInTheDocument();
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.tabIndex)).toEqual([0, -1, -1]);
    expect(tabs[0]).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("tabpanel")).toHaveTextContent("Content panel");
    expect(screen.getByText("Groups panel", { ignore: "" }).closest("[role=tabpanel]")).not.toBeVisible();
    expect(screen.getByRole("tabpanel")).toHaveAccessibleName("CONTENT");
  });

  it("moves with the arrow keys (wrapping), Home and End, focusing and reporting the new tab", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const tab = (name: string) => screen.getByRole("tab", { name });

    await user.click(tab("CONTENT"));
    expect(onChange).not.toHaveBeenCalled();
    const steps: [string, string][] = [
      ["{ArrowLeft}", "DEFAULTS"],
      ["{ArrowRight}", "CONTENT"],
      ["{ArrowRight}", "GROUPS"],
      ["{End}", "DEFAULTS"],
      ["{ArrowRight}", "CONTENT"],
      ["{End}", "DEFAULTS"],
      ["{Home}", "CONTENT"],
    ];
    for (const [keys, expected] of steps) {
      await user.keyboard(keys);
      expect(tab(expected)).toHaveFocus();
      expect(tab(expected)).toHaveAttribute("aria-selected", "true");
      expect(tab(expected).tabIndex).toBe(0);
    }
    expect(onChange.mock.calls.map(([id]) => id)).toEqual([
      "defaults",
      "content",
      "groups",
      "defaults",
      "content",
      "defaults",
      "content",
    ]);
    expect(screen.getByRole("tabpanel")).toHaveTextContent("Content panel");
  });
});

describe("Select", () => {
  const options: SelectOption[] = [
    { value: "none", label: "No group" },
    { value: "", label: "Nothing" },
    { value: "sales", label: "Sales" },
    { value: "sales-eu", label: "Europe", depth: 1 },
  ];

  async function choose(user: ReturnType<typeof userEvent.setup>, label: string) {
    await user.click(screen.getByRole("combobox"));
    await user.click(await screen.findByRole("option", { name: label }));
  }

  it("fires only for a non-empty value other than the current one", async () => {
    const user = userEvent.setup();
    const onValueChange = vi.fn();
    render(<Select options={options} value="sales" onValueChange={onValueChange} aria-label="Group" />);
    expect(screen.getByRole("combobox", { name: "Group" })).toHaveTextContent("Sales");

    await choose(user, "Sales");
    await choose(user, "Nothing");
    expect(onValueChange).not.toHaveBeenCalled();

    await choose(user, "Europe");
    expect(onValueChange).toHaveBeenCalledTimes(1);
    expect(onValueChange).toHaveBeenCalledWith("sales-eu");
  });

  it("indents options by depth and marks the selected one", async () => {
    const user = userEvent.setup();
    render(<Select options={options} value="sales" onValueChange={() => {}} aria-label="Group" />);
    await user.click(screen.getByRole("combobox"));
    const europe = await screen.findByRole("option", { name: "Europe" });
    expect(within(europe).getByText("Europe").style.paddingInlineStart).toBe("12px");
    expect(screen.getByRole("option", { name: "Sales" })).toHaveAttribute("aria-selected", "true");
  });

  it("opens its list inside the dialog that holds it", async () => {
    const user = userEvent.setup();
    render(
      <dialog open aria-label="Move tickets">
        <Select options={options} value="none" onValueChange={() => {}} aria-label="Group" />
      </dialog>,
    );
    await user.click(screen.getByRole("combobox"));
    const listbox = await screen.findByRole("listbox");
    expect(screen.getByRole("dialog", { name: "Move tickets" })).toContainElement(listbox);
  });

  it("renders no inline style element", async () => {
    const user = userEvent.setup();
    render(<Select options={options} value="none" onValueChange={() => {}} aria-label="Group" />);
    await user.click(screen.getByRole("combobox"));
    await screen.findByRole("listbox");
    expect(document.querySelector("style")).toBeNull();
  });
});

describe("useModal", () => {
  function Dialog() {
    const focus = useRef<HTMLInputElement>(null);
    const ref = useModal(focus);
    return (
      <dialog ref={ref} aria-label="Rename">
        <input ref={focus} aria-label="Name" />
      </dialog>
    );
  }

  function Page() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(!open)}>
          Rename
        </button>
        {open && <Dialog />}
      </>
    );
  }

  it("opens the dialog, focuses the given element and gives focus back on unmount", async () => {
    const user = userEvent.setup();
    render(<Page />);
    const opener = screen.getByRole("button", { name: "Rename" });
    await user.click(opener);
    const dialog = document.querySelector("dialog")!;
    expect(dialog.open).toBe(true);
    expect(screen.getByRole("textbox", { name: "Name" })).toHaveFocus();
    act(() => opener.click());
    expect(document.querySelector("dialog")).toBeNull();
    expect(opener).toHaveFocus();
  });
});

describe("small parts", () => {
  it("Alert announces errors assertively and the rest politely", () => {
    render(
      <>
        <Alert tone="error" title="Could not save" />
        <Alert title="Heads up">Details</Alert>
        <Alert tone="success" title="Saved" />
      </>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Could not save");
    expect(screen.getAllByRole("status").map((node) => node.textContent)).toEqual(["Heads upDetails", "Saved"]);
  });

  it("Button merges the caller's classes last and matches buttonClasses", () => {
    render(
      <>
        <Button variant="outline" size="sm" className="h-12">
          Outline
        </Button>
        <a href="/" className={buttonClasses({ variant: "outline", size: "sm", className: "h-12" })}>
          Link
        </a>
      </>,
    );
    const button = screen.getByRole("button", { name: "Outline" });
    expect(button).toHaveAttribute("data-slot", "button");
    expect(button.className.split(" ")).toContain("h-12");
    expect(button.className.split(" ")).not.toContain("h-7");
    expect(screen.getByRole("link").className).toBe(button.className);
  });

  it("Logo shows the light and the dark artwork, with or without the name", () => {
    const { rerender } = render(<Logo />);
    const [light, dark] = screen.getAllByAltText("Brindlecast") as HTMLImageElement[];
    expect(light!.src).toMatch(/logo-light/);
    expect(dark!.className).toMatch(/dark:block/);
    rerender(<Logo withName={false} />);
    expect((screen.getAllByAltText("Brindlecast")[0] as HTMLImageElement).src).toMatch(/mark-light/);
  });
});
