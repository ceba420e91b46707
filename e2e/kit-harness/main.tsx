// A page that puts the kit's Select into a modal dialog the way screens do: a native dialog opened
// through useModal, holding a form whose submit the dialog handles itself, closed by its own Escape
// handling (the dialog's cancel event) or its buttons. What happens is written into the page, outside
// the dialog: the current value, every change the Select reported and every way the dialog ended.
import { StrictMode, useState, type FormEvent } from "react";
import { createRoot } from "react-dom/client";
import { Button, Field, Input, Select, useModal, type SelectOption } from "@/ui";
import "./harness.css";

const GROUPS: SelectOption[] = [
  { value: "support", label: "Support" },
  { value: "billing", label: "Billing" },
  { value: "sales", label: "Sales" },
  { value: "europe", label: "Europe", depth: 1 },
  { value: "germany", label: "Germany", depth: 2 },
  { value: "austria", label: "Austria", depth: 2 },
  { value: "americas", label: "Americas", depth: 1 },
  { value: "partners", label: "Partners" },
  { value: "spam", label: "Spam" },
];

function MoveDialog({ group, onGroup, onEnd }: { group: string; onGroup: (v: string) => void; onEnd: (how: string) => void }) {
  const ref = useModal();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onEnd("submitted");
  };
  return (
    <dialog
      ref={ref}
      aria-labelledby="move-title"
      onCancel={(e) => {
        e.preventDefault();
        onEnd("escape");
      }}
      className="m-auto w-md max-w-[calc(100%-2rem)] rounded-lg border bg-background text-foreground shadow-lg backdrop:bg-black/50"
    >
      <form onSubmit={submit} className="grid gap-4 p-6">
        <h2 id="move-title" className="text-lg font-semibold">
          Move tickets
        </h2>
        <Field label="Group">
          <Select options={GROUPS} value={group} onValueChange={onGroup} />
        </Field>
        <Field label="Note">
          <Input name="note" />
        </Field>
        <div className="flex justify-end gap-2">
          <Button type="button" variant="outline" onClick={() => onEnd("cancelled")}>
            Cancel
          </Button>
          <Button type="submit">Move</Button>
        </div>
      </form>
    </dialog>
  );
}

function Harness() {
  const [open, setOpen] = useState(false);
  const [group, setGroup] = useState("billing");
  const [changes, setChanges] = useState<string[]>([]);
  const [ends, setEnds] = useState<string[]>([]);
  return (
    <main className="grid gap-4 p-8">
      <h1 className="text-2xl font-semibold">Kit harness</h1>
      <div>
        <Button onClick={() => setOpen(true)}>Move tickets…</Button>
      </div>
      <p>
        Group: <output id="group">{group}</output>
      </p>
      <ol id="changes" aria-label="Changes">
        {changes.map((c, i) => (
          <li key={i}>{c}</li>
        ))}
      </ol>
      <ol id="ends" aria-label="Ends">
        {ends.map((c, i) => (
          <li key={i}>{c}</li>
        ))}
      </ol>
      {/* Something under the dialog wherever its list may open. */}
      <div className="h-[60rem] bg-muted" />
      {open && (
        <MoveDialog
          group={group}
          onGroup={(v) => {
            setChanges((list) => [...list, v]);
            setGroup(v);
          }}
          onEnd={(how) => {
            setEnds((list) => [...list, how]);
            setOpen(false);
          }}
        />
      )}
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
