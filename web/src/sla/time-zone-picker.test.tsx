import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { TimeZonePicker } from "./time-zone-picker";
import { timeZoneOption } from "./time-zones";

const instant = Date.UTC(2026, 0, 15, 12, 0);
const options = ["America/New_York", "Asia/Tokyo", "Europe/Berlin"].map((zone) => timeZoneOption(zone, instant));

function Picker() {
  const [zone, setZone] = useState("Europe/Berlin");
  return (
    <>
      <button type="button">before</button>
      <TimeZonePicker value={zone} options={options} searchLabel="Search time zones" emptyLabel="No time zones found" onChange={setZone} />
    </>
  );
}

describe("TimeZonePicker", () => {
  it("opens on focus but not when the focus comes back after a choice or Escape", async () => {
    const user = userEvent.setup();
    render(<Picker />);
    await user.click(screen.getByRole("button", { name: "before" }));
    await user.tab();
    const search = screen.getByRole("combobox", { name: "Search time zones" });
    expect(search).toHaveFocus();
    expect(screen.getByRole("option", { name: "Europe/Berlin (UTC+01:00)" })).toHaveAttribute("aria-selected", "true");

    await user.type(search, "new_y");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["America/New_York (UTC-05:00)"]);
    await user.keyboard("{Enter}");
    const button = screen.getByRole("button", { name: "America/New_York (UTC-05:00)" });
    expect(button).toHaveFocus();
    expect(screen.queryByRole("listbox")).toBeNull();

    await user.click(button);
    const again = screen.getByRole("combobox", { name: "Search time zones" });
    expect(again).toHaveValue("");
    await user.type(again, "mars");
    expect(screen.getByText("No time zones found")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(button).toHaveFocus();
  });
});
