import { defineGroup } from "../define";

export default defineGroup("newMail", {
  en: {
    open: "New email",
    title: "New email to a customer",
    from: "From",
    subject: "Subject",
    send: "Send",
    sending: "Sending the email…",
    sent: "The email is queued",
  },
  ru: {
    open: "Новое письмо",
    title: "Новое письмо клиенту",
    from: "От кого",
    subject: "Тема",
    send: "Отправить",
    sending: "Отправляю письмо…",
    sent: "Письмо поставлено в очередь",
  },
  de: {
    open: "Neue E-Mail",
    title: "Neue E-Mail an einen Kunden",
    from: "Von",
    subject: "Betreff",
    send: "Senden",
    sending: "Die E-Mail wird gesendet…",
    sent: "Die E-Mail ist in der Warteschlange",
  },
});
