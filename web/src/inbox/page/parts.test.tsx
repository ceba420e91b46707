import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ActionsBarSlot, InActionsBar } from "./actions-bar";
import { PaneDivider } from "./divider";

describe("actions bar", () => {
  function Page() {
    const [bar, setBar] = useState<HTMLElement | null>(null);
    return (
      <ActionsBarSlot.Provider value={bar}>
        <div ref={setBar} data-testid="bar" />
        <section data-testid="reader">
          <InActionsBar>
            <button type="button">Resolve</button>
          </InActionsBar>
        </section>
      </ActionsBarSlot.Provider>
    );
  }

  it("takes the reader's toolbar into the page's bar", () => {
    render(<Page />);
    expect(screen.getByTestId("bar")).toContainElement(screen.getByRole("button", { name: "Resolve" }));
  });

  it("renders the toolbar in place outside the inbox page", () => {
    render(
      <section data-testid="reader">
        <InActionsBar>
          <button type="button">Resolve</button>
        </InActionsBar>
      </section>,
    );
    expect(screen.getByTestId("reader")).toContainElement(screen.getByRole("button", { name: "Resolve" }));
  });
});

describe("pane divider", () => {
  function Divider({ orientation, inverted = false }: { orientation: "vertical" | "horizontal"; inverted?: boolean }) {
    const [value, setValue] = useState(240);
    return (
      <PaneDivider
        value={value}
        initial={240}
        min={192}
        max={332}
        label="Resize navigation panel"
        hint="Drag to resize"
        orientation={orientation}
        inverted={inverted}
        onChange={setValue}
      />
    );
  }

  it.each([
    ["vertical", false, { clientX: 100 }, { clientX: 150 }, "290"],
    ["vertical", false, { clientX: 100 }, { clientX: 400 }, "332"],
    ["horizontal", false, { clientY: 100 }, { clientY: 70 }, "210"],
    ["horizontal", true, { clientY: 100 }, { clientY: 70 }, "270"],
  ] as const)("drags a %s divider (inverted %s)", (orientation, inverted, start, end, value) => {
    render(<Divider orientation={orientation} inverted={inverted} />);
    const divider = screen.getByRole("separator", { name: "Resize navigation panel" });
    fireEvent.pointerDown(divider, { button: 0, pointerId: 1, ...start });
    fireEvent.pointerMove(divider, { pointerId: 1, ...end });
    fireEvent.pointerUp(divider, { pointerId: 1, ...end });
    expect(divider).toHaveAttribute("aria-valuenow", value);
    // Moving after the pointer is released changes nothing.
    fireEvent.pointerMove(divider, { pointerId: 1, clientX: 0, clientY: 0 });
    expect(divider).toHaveAttribute("aria-valuenow", value);
  });

  it("announces its range, resets on a double-click and on 0, and leaves other keys alone", () => {
    render(<Divider orientation="vertical" />);
    const divider = screen.getByRole("separator");
    expect(divider).toHaveAttribute("aria-valuemin", "192");
    expect(divider).toHaveAttribute("aria-valuemax", "332");
    expect(divider).toHaveAttribute("title", "Drag to resize");
    fireEvent.keyDown(divider, { key: "End" });
    expect(divider).toHaveAttribute("aria-valuenow", "332");
    fireEvent.doubleClick(divider);
    expect(divider).toHaveAttribute("aria-valuenow", "240");
    fireEvent.keyDown(divider, { key: "ArrowRight", shiftKey: true });
    expect(divider).toHaveAttribute("aria-valuenow", "288");
    fireEvent.keyDown(divider, { key: "0" });
    expect(divider).toHaveAttribute("aria-valuenow", "240");
    const other = fireEvent.keyDown(divider, { key: "Tab" });
    expect(other).toBe(true);
  });
});
