import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { initTexts } from "@/i18n";
import { fakeApi, renderAt } from "../test-utils";
import type { BoxFilters } from "./filters";
import { SearchBox } from "./search-box";

const g1 = "11111111-1111-4111-8111-111111111111";
const g2 = "22222222-2222-4222-8222-222222222222";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => localStorage.clear());

function Box({ initial = {}, seen }: { initial?: BoxFilters; seen: (filters: BoxFilters) => void }) {
  const [filters, setFilters] = useState<BoxFilters>(initial);
  return (
    <>
      <button type="button">Elsewhere</button>
      <SearchBox
        filters={filters}
        me="u1"
        onChange={(next) => {
          seen(next);
          setFilters(next);
        }}
      />
    </>
  );
}

async function show(initial: BoxFilters = {}) {
  fakeApi({
    "GET /ticket-groups": {
      body: {
        groups: [
          { id: g1, parent_id: null, position: 0, name: "Support", color: null },
          { id: g2, parent_id: g1, position: 0, name: "Returns", color: null },
        ],
      },
    },
    "GET /users": { body: { users: [{ id: "u1", name: "Me Myself", email: "me@x.test", role: "agent" }, { id: "u2", name: "Mira Kowalski", email: "mira@x.test", role: "agent" }] } },
    "GET /ticket-tags": { body: { tags: [{ name: "return", count: 3 }] } },
  });
  const seen = vi.fn<(filters: BoxFilters) => void>();
  renderAt(<Box initial={initial} seen={seen} />);
  return { seen, input: (await screen.findByRole("combobox", { name: "Search tickets" })) as HTMLInputElement };
}

function type(input: HTMLInputElement, text: string) {
  fireEvent.change(input, { target: { value: text } });
}

describe("search box", () => {
  it("adds terms with Enter, records them, and Backspace in the empty input removes the last one", async () => {
    const { seen, input } = await show();
    act(() => input.focus());
    type(input, "refund");
    fireEvent.keyDown(input, { key: "Enter" });
    type(input, "parcel");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(seen).toHaveBeenLastCalledWith({ q: "refund\nparcel" });
    expect(screen.getAllByRole("button", { name: /^Remove the «/ }).map((button) => button.getAttribute("aria-label"))).toEqual([
      "Remove the «refund» filter",
      "Remove the «parcel» filter",
    ]);
    expect(JSON.parse(localStorage.getItem("corvane.search.recent.u1")!)).toEqual(["parcel", "refund"]);
    fireEvent.keyDown(input, { key: "Backspace" });
    expect(seen).toHaveBeenLastCalledWith({ q: "refund" });
    // A one-letter term is searched for but not remembered.
    type(input, "x");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(seen).toHaveBeenLastCalledWith({ q: "refund\nx" });
    expect(JSON.parse(localStorage.getItem("corvane.search.recent.u1")!)).toEqual(["parcel", "refund"]);
  });

  it("ignores Enter, Backspace and Escape while an input method composes", async () => {
    const { seen, input } = await show({ q: "one" });
    act(() => input.focus());
    type(input, "かな");
    fireEvent.keyDown(input, { key: "Enter", isComposing: true });
    fireEvent.keyDown(input, { key: "Escape", keyCode: 229 });
    expect(seen).not.toHaveBeenCalled();
    expect(input.value).toBe("かな");
    type(input, "");
    fireEvent.keyDown(input, { key: "Backspace", isComposing: true });
    expect(seen).not.toHaveBeenCalled();
  });

  it("sets subject with its facet and removes it with an empty value, keeping the focus in the input", async () => {
    const { seen, input } = await show({ q: "one" });
    act(() => input.focus());
    const panel = screen.getByRole("dialog", { name: "I’m looking for…" });
    const subject = screen.getAllByRole("button", { name: "Subject" }).find((button) => panel.contains(button))!;
    // A press in the panel does not take the focus: its mousedown is held back.
    expect(fireEvent.mouseDown(subject)).toBe(false);
    fireEvent.click(subject);
    expect(document.activeElement).toBe(input);
    expect(input.placeholder).toBe("Words of the subject, Enter to apply");
    type(input, "  invoice  ");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(seen).toHaveBeenLastCalledWith({ q: "one", subject: "invoice" });
    expect(document.activeElement).toBe(input);
    expect(input.value).toBe("");
    fireEvent.click(screen.getAllByRole("button", { name: "Subject" }).find((button) => panel.contains(button))!);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(seen).toHaveBeenLastCalledWith({ q: "one" });
    // With a picking facet Enter does nothing.
    fireEvent.click(screen.getAllByRole("button", { name: "Tag" }).find((button) => panel.contains(button))!);
    type(input, "ret");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it("picks groups from the facet with their paths, and a selected one becomes the only one", async () => {
    const { seen, input } = await show({ groups: g1 });
    act(() => input.focus());
    const panel = screen.getByRole("dialog", { name: "I’m looking for…" });
    fireEvent.click(screen.getAllByRole("button", { name: "Group" }).find((button) => panel.contains(button))!);
    const returns = await screen.findByRole("button", { name: /Returns/ });
    expect(returns).toHaveTextContent("Support > Returns");
    fireEvent.click(returns);
    expect(seen).toHaveBeenLastCalledWith({ groups: `${g1},${g2}` });
    expect(await screen.findByRole("button", { name: "Remove the «Returns» filter" })).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "Group" }).find((button) => panel.contains(button))!);
    fireEvent.click(await screen.findByRole("button", { name: /Returns/, pressed: true }));
    expect(seen).toHaveBeenLastCalledWith({ groups: g2 });
    fireEvent.click(screen.getAllByRole("button", { name: "Group" }).find((button) => panel.contains(button))!);
    fireEvent.click(screen.getByRole("button", { name: "No group" }));
    expect(seen).toHaveBeenLastCalledWith({ group: "none" });
  });

  it("refuses a period whose end does not follow its start", async () => {
    const { seen, input } = await show();
    act(() => input.focus());
    const panel = screen.getByRole("dialog", { name: "I’m looking for…" });
    fireEvent.click(screen.getAllByRole("button", { name: "Period" }).find((button) => panel.contains(button))!);
    fireEvent.change(screen.getByLabelText("Activity from"), { target: { value: "2025-03-10" } });
    fireEvent.change(screen.getByLabelText("Activity until (exclusive)"), { target: { value: "2025-03-10" } });
    expect(screen.getByRole("alert")).toHaveTextContent("The end must follow the start.");
    expect(screen.getByRole("button", { name: "Apply" })).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Activity until (exclusive)"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    expect(seen).toHaveBeenLastCalledWith({ from: "2025-03-10T00:00:00Z" });
  });

  it("moves the focus into the box with / outside editable fields only", async () => {
    const { input } = await show();
    const elsewhere = screen.getByRole("button", { name: "Elsewhere" });
    elsewhere.focus();
    fireEvent.keyDown(elsewhere, { key: "/", ctrlKey: true });
    expect(document.activeElement).toBe(elsewhere);
    fireEvent.keyDown(elsewhere, { key: "/" });
    expect(document.activeElement).toBe(input);
    const other = document.createElement("textarea");
    document.body.append(other);
    act(() => other.focus());
    fireEvent.keyDown(other, { key: "/" });
    expect(document.activeElement).toBe(other);
    other.remove();
  });

  it("shows suggestions and recent searches that contain the text; a recent one is added without being recorded again", async () => {
    localStorage.setItem("corvane.search.recent.u1", JSON.stringify(["return label", "invoice"]));
    const { seen, input } = await show();
    act(() => input.focus());
    type(input, "RET");
    expect(await screen.findByRole("heading", { name: "Tag" })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("heading", { name: "Recent searches" })).toBeInTheDocument());
    expect(screen.queryByRole("button", { name: "invoice" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "return label" }));
    expect(seen).toHaveBeenLastCalledWith({ q: "return label" });
    expect(JSON.parse(localStorage.getItem("corvane.search.recent.u1")!)).toEqual(["return label", "invoice"]);
    type(input, "mira");
    expect(await screen.findByRole("button", { name: "Mira Kowalski" })).toBeInTheDocument();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(input.value).toBe("");
    expect(input).toHaveAttribute("aria-expanded", "false");
    expect(document.getElementById(input.getAttribute("aria-controls")!)).not.toBeVisible();
  });
});
