// The company's signatures: the list with its search on the left, the chosen signature's editor on
// the right, the required switch above both.

import { useMutation } from "@tanstack/react-query";
import { useDeferredValue, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { deleteSignaturesBySignature, postSignatures, randomUuid } from "@/public";
import { Alert, Button, Card, CardContent, CardDescription, CardHeader, CardTitle, cn, Field, formatShortDate, Input, Spinner, useModal } from "@/ui";
import { useRefreshSignatures, useSignatureList } from "./queries";
import { SignatureRequiredSwitch } from "./required-switch";
import { duplicateBody, idleView, limitCodePoints, searchMax, signatureErrorKey, type CompanySignature, type EditorMode } from "./rules";
import { SignatureEditor } from "./signature-editor";

/** The latest version among the copies of one signature that the page holds. */
function newest(copies: readonly (CompanySignature | null | undefined)[]): CompanySignature | null {
  let best: CompanySignature | null = null;
  for (const copy of copies) if (copy && (best === null || copy.version > best.version)) best = copy;
  return best;
}

export function SignaturesPage() {
  const { t, i18n } = useTranslation();
  const refresh = useRefreshSignatures();
  const [search, setSearch] = useState("");
  const deferred = useDeferredValue(search);
  const [mode, setMode] = useState<EditorMode>({ kind: "none" });
  const [deleting, setDeleting] = useState<CompanySignature | null>(null);
  // The signature just saved or copied, until the refreshed list holds it.
  const [opened, setOpened] = useState<CompanySignature | null>(null);
  // The first-signature card and a new signature's defaults are decided from the whole list, so a
  // search that finds nothing never makes the company look as if it had no signature.
  const whole = useSignatureList("");
  const listed = useSignatureList(deferred);
  const all = whole.data ?? [];
  const companyHasSignatures = all.length > 0;
  const searching = deferred.trim() !== "";

  const chosenId = mode.kind === "edit" ? mode.id : null;
  const chosen = chosenId === null ? null : newest([all.find((s) => s.id === chosenId), listed.data?.find((s) => s.id === chosenId), opened?.id === chosenId ? opened : undefined]);

  const open = (signature: CompanySignature) => {
    setOpened(signature);
    setMode({ kind: "edit", id: signature.id });
  };

  const duplicate = useMutation({
    meta: { toastHandled: true },
    mutationFn: (original: CompanySignature) =>
      postSignatures.fetch<CompanySignature>(duplicateBody(original, t("signatures.copyName", { name: original.name })), {
        headers: { "Idempotency-Key": randomUuid() },
      }),
    onSuccess: (copy) => {
      void refresh();
      open(copy);
    },
    onError: (error) => toast.error(t(signatureErrorKey(error))),
  });

  const idle = whole.isSuccess ? idleView(mode, companyHasSignatures) : null;

  return (
    <div className="mx-auto grid w-full max-w-6xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("signatures.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("signatures.subtitle")}</p>
      </div>
      <SignatureRequiredSwitch />
      <div className="grid items-start gap-6 md:grid-cols-[minmax(14rem,20rem)_1fr]">
        <div className="grid gap-3">
          <Button type="button" variant="outline" onClick={() => setMode({ kind: "new" })}>
            {t("signatures.new")}
          </Button>
          {(companyHasSignatures || search !== "") && (
            <Field label={t("signatures.search")}>
              <Input
                type="search"
                value={search}
                autoComplete="off"
                onChange={(event) => setSearch(limitCodePoints(event.target.value, searchMax))}
              />
            </Field>
          )}
          {listed.isPending ? (
            <Spinner className="size-5" />
          ) : listed.isError ? (
            <Alert tone="error">{t("signatures.loadFailed")}</Alert>
          ) : listed.data.length === 0 ? (
            <p className="text-sm text-muted-foreground">{t(searching ? "signatures.nothingFound" : "signatures.empty")}</p>
          ) : (
            <ul className="grid gap-1" aria-label={t("signatures.title")}>
              {listed.data.map((signature) => {
                const current = signature.id === chosenId;
                return (
                  <li key={signature.id}>
                    <button
                      type="button"
                      aria-current={current ? "true" : undefined}
                      data-signature={signature.id}
                      onClick={() => setMode({ kind: "edit", id: signature.id })}
                      className={cn(
                        "grid w-full gap-0.5 rounded-md border px-3 py-2 text-start outline-none hover:bg-accent",
                        "focus-visible:ring-[3px] focus-visible:ring-ring/50",
                        current && "border-primary bg-accent",
                      )}
                    >
                      <span className="font-medium break-words">{signature.name}</span>
                      <span className="text-xs text-muted-foreground">
                        {t("signatures.edited", { date: formatShortDate(signature.updated_at, i18n.language) })}
                        {signature.fallback && ` · ${t("signatures.fallbackBadge")}`}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <div className="grid gap-4">
          {idle === "first" && (
            <Card data-signatures-first>
              <CardHeader>
                <CardTitle>{t("signatures.first.title")}</CardTitle>
                <CardDescription>{t("signatures.first.text")}</CardDescription>
              </CardHeader>
              <CardContent>
                <Button type="button" onClick={() => setMode({ kind: "new" })}>
                  {t("signatures.first.action")}
                </Button>
              </CardContent>
            </Card>
          )}
          {(idle === "pick" || (mode.kind === "edit" && chosen === null && whole.isSuccess)) && (
            <p className="text-sm text-muted-foreground">{t("signatures.pick")}</p>
          )}
          {mode.kind === "new" && (
            <SignatureEditor
              key="new"
              signature={null}
              companyHasSignatures={companyHasSignatures}
              onSaved={open}
              onCancel={() => setMode({ kind: "none" })}
            />
          )}
          {chosen && (
            <>
              <div className="flex flex-wrap gap-2">
                <Button type="button" variant="outline" disabled={duplicate.isPending} onClick={() => duplicate.mutate(chosen)}>
                  {duplicate.isPending && <Spinner />}
                  {t("signatures.duplicate")}
                </Button>
                <Button type="button" variant="outline" onClick={() => setDeleting(chosen)}>
                  {t("signatures.delete")}
                </Button>
              </div>
              <SignatureEditor
                key={`${chosen.id}:${chosen.version}`}
                signature={chosen}
                companyHasSignatures={companyHasSignatures}
                onSaved={open}
                onCancel={() => setMode({ kind: "none" })}
              />
            </>
          )}
        </div>
      </div>
      {deleting && (
        <DeleteDialog
          signature={deleting}
          onClose={() => setDeleting(null)}
          onDeleted={() => {
            setDeleting(null);
            setMode({ kind: "none" });
          }}
        />
      )}
    </div>
  );
}

function DeleteDialog({ signature, onClose, onDeleted }: { signature: CompanySignature; onClose: () => void; onDeleted: () => void }) {
  const { t } = useTranslation();
  const refresh = useRefreshSignatures();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const ref = useModal(cancelRef);
  const titleId = useId();
  const textId = useId();
  const remove = useMutation({
    meta: { toastHandled: true },
    mutationFn: () =>
      deleteSignaturesBySignature.fetch(signature.id, {
        headers: { "If-Match": `"${signature.version}"`, "Idempotency-Key": randomUuid() },
      }),
    onSuccess: () => {
      toast.success(t("signatures.deleted"));
      void refresh();
      onDeleted();
    },
    onError: (error) => {
      toast.error(t(signatureErrorKey(error)));
      onClose();
    },
  });
  const close = () => {
    if (!remove.isPending) onClose();
  };
  return (
    <dialog
      ref={ref}
      role="alertdialog"
      aria-labelledby={titleId}
      aria-describedby={textId}
      className="m-auto w-full max-w-md rounded-lg border bg-background p-0 text-foreground shadow-lg backdrop:bg-black/40"
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
    >
      <div className="grid gap-3 p-5">
        <h2 id={titleId} className="text-lg font-semibold">
          {t("signatures.confirmTitle")}
        </h2>
        <p id={textId} className="text-sm">
          {t("signatures.confirm", { name: signature.name })}
        </p>
        <div className="flex justify-end gap-2">
          <Button ref={cancelRef} variant="outline" disabled={remove.isPending} onClick={close}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={remove.isPending} onClick={() => remove.mutate()}>
            {remove.isPending && <Spinner />}
            {t("signatures.deleteConfirm")}
          </Button>
        </div>
      </div>
    </dialog>
  );
}
