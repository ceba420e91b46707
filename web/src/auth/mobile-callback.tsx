import { Smartphone } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Alert } from "@/ui";
import { AuthHeading, AuthLayout } from "./layout";

/** Where the phone's browser lands when the app did not take the sign-in over. */
export function MobileCallbackPage() {
  const { t } = useTranslation();
  return (
    <AuthLayout>
      <div className="grid justify-items-start gap-4">
        <Smartphone aria-hidden className="size-12 text-primary" />
        <AuthHeading title={t("auth.mobileCallback.title")} />
      </div>
      <Alert tone="info">{t("auth.mobileCallback.text")}</Alert>
    </AuthLayout>
  );
}
