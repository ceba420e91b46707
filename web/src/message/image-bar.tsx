// The bar above the HTML view that tells whether external images are shown
// and lets the user release them once or trust the sender for good.

import { useQueryClient } from "@tanstack/react-query";
import { ChevronDown, ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger } from "@/app-shell";
import { toast } from "@/app-shell/toast";
import { deleteMeTrustedSendersBySender, getMeTrustedSenders, postMeTrustedSenders } from "@/public";
import { Button } from "@/ui";
import { domainOf, imageState, ownTrustedEntry, type ImagesInfo, type TrustedSender } from "./rules";

export interface ImageBarProps {
  images: ImagesInfo | null | undefined;
  senderCheck?: string | null;
  onRequest: (show: boolean) => void;
  /** Refetches this message's content. */
  onChanged: () => void;
}

export function ImageBar({ images, senderCheck, onRequest, onChanged }: ImageBarProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const state = imageState(images);
  const trusted = getMeTrustedSenders.useQuery<{ senders?: TrustedSender[] }>({ enabled: state === "trusted" });
  const done = () => {
    void client.invalidateQueries({ queryKey: getMeTrustedSenders.queryKey() });
    onChanged();
  };
  const add = postMeTrustedSenders.useMutation({
    meta: { toastHandled: true },
    onSuccess: () => {
      done();
      toast.success(t("message.imagesTrusted"));
    },
    onError: () => toast.error(t("message.imagesTrustError")),
  });
  const remove = deleteMeTrustedSendersBySender.useMutation({
    meta: { toastHandled: true },
    onSuccess: done,
    onError: () => toast.error(t("message.imagesTrustError")),
  });

  if (state === "quiet") return null;
  const sender = images?.sender ?? "";
  const domain = domainOf(sender);
  const mayTrust = images?.sender_verified === true && sender !== "" && !add.isPending;
  const own = state === "trusted" ? ownTrustedEntry(trusted.data?.senders ?? [], sender) : undefined;

  return (
    <div data-slot="image-bar" className="flex flex-wrap items-center gap-x-3 gap-y-2 rounded-md border bg-muted/50 px-3 py-2 text-sm">
      {state === "hidden" && (
        <>
          <span>{t("message.imagesHidden", { count: images?.blocked ?? 0 })}</span>
          <span className="inline-flex">
            <Button size="sm" variant="outline" className="rounded-e-none" onClick={() => onRequest(true)}>
              {t("message.imagesShow")}
            </Button>
            <MenuRoot>
              <MenuTrigger
                render={<Button size="icon-sm" variant="outline" className="rounded-s-none border-s-0" aria-label={t("message.imagesMore")} />}
              >
                <ChevronDown aria-hidden />
              </MenuTrigger>
              <MenuContent>
                <MenuItem onClick={() => onRequest(true)}>{t("message.imagesShowOnce")}</MenuItem>
                <MenuItem disabled={!mayTrust} onClick={() => add.mutate({ data: { kind: "address", value: sender } })}>
                  {t("message.imagesTrustAddress", { address: sender })}
                </MenuItem>
                {domain !== "" && (
                  <MenuItem disabled={!mayTrust} onClick={() => add.mutate({ data: { kind: "domain", value: domain } })}>
                    {t("message.imagesTrustDomain", { domain })}
                  </MenuItem>
                )}
              </MenuContent>
            </MenuRoot>
          </span>
          {images?.sender_verified !== true && sender !== "" && (
            <span className="basis-full text-xs text-muted-foreground">
              {senderCheck === "unverified" ? t("message.imagesUnverified") : t("message.imagesUnchecked")}
            </span>
          )}
        </>
      )}
      {state === "requested" && (
        <>
          <span>{t("message.imagesShown")}</span>
          <Button size="sm" variant="link" className="h-auto px-0" onClick={() => onRequest(false)}>
            {t("message.imagesHide")}
          </Button>
        </>
      )}
      {state === "trusted" &&
        (own ? (
          <>
            <span>{t("message.imagesTrustedSender")}</span>
            <Button size="sm" variant="link" className="h-auto px-0" disabled={remove.isPending} onClick={() => remove.mutate({ id: own.id })}>
              {t("message.imagesForget", { value: own.value })}
            </Button>
          </>
        ) : (
          <span>{t("message.imagesTrustedByCompany")}</span>
        ))}
      {state === "forbidden" && <span>{t("message.imagesForbidden")}</span>}
      <span className="ms-auto text-muted-foreground" title={t("message.protected")}>
        <ShieldCheck aria-label={t("message.protected")} role="img" className="size-4" />
      </span>
    </div>
  );
}
